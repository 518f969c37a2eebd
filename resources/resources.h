#pragma once
// The program's own pictures and icons, compiled in from resources.qrc, by
// the ids the windows name. All are vector drawings: they are rendered at
// the size and device pixel ratio asked for, so they stay sharp at any
// screen scale.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace keq::res {

enum BitmapId : int {
    kSplashBitmap = 165,
    kGettingStartedBitmap = 346,
    kAboutBitmap = 380,
};

enum IconId : int {
    kProgramIcon = 128,
    kMarketSystemIcon = 129,
    kPortfolioIcon = 132,
    kZoomInIcon = 350, // the cursor while a zoom is armed
};

// Registers the compiled resources with Qt. A static library's resources
// are not registered by themselves; every function below calls this, and
// calling it again does nothing.
void InitResources();

// The resource path of a picture or icon (":/images/...", ":/icons/..."),
// empty for an unknown id.
QString ImagePath(int bitmapId);
QString IconPath(int iconId);

// A picture's own size in device-independent pixels; empty when unknown.
QSize ImageSize(int bitmapId);

// The picture drawn at `size` device-independent pixels for a screen of the
// given device pixel ratio. A null pixmap when the id is unknown or the
// picture cannot be read, so that a missing picture shows nothing.
QPixmap RenderImage(int bitmapId, QSize size, qreal devicePixelRatio = 1.0);

// An icon with pixmaps from 16 to 256 pixels; null for an unknown id.
QIcon Icon(int iconId);

} // namespace keq::res
