/*
 * Maps the program's picture and icon ids to paths in the compiled-in Qt resource bundle and turns
 * those SVG drawings into pixmaps and icons. Render and ImageSize first make sure the resources
 * are registered. Render then draws the SVG into a transparent pixmap sized for the requested
 * device pixel ratio. ImageSize reads the drawing's own size, and Icon builds a multi-size icon by
 * rendering one path at several square sizes. An unknown id gives an empty path, which becomes an
 * empty result rather than an error.
 */
#include "resources/resources.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace: the resource initialiser is a global function.
static void RegisterCompiledResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace keq::res {

void InitResources()
{
    // A function-local static is initialised only once, and without races, so registration runs on
    // the first call alone.
    static const bool registered = (RegisterCompiledResources(), true);
    (void)registered;
}

QString ImagePath(int bitmapId)
{
    switch (bitmapId) {
        case kSplashBitmap:
            return QStringLiteral(":/images/splash.svg");
        case kGettingStartedBitmap:
            return QStringLiteral(":/images/getting_started.svg");
        case kAboutBitmap:
            return QStringLiteral(":/images/about.svg");
        default:
            return {};
    }
}

QString IconPath(int iconId)
{
    switch (iconId) {
        case kProgramIcon:
            return QStringLiteral(":/icons/keq.svg");
        case kMarketSystemIcon:
            return QStringLiteral(":/icons/keq-document.svg");
        case kPortfolioIcon:
            return QStringLiteral(":/icons/keq-portfolio.svg");
        case kZoomInIcon:
            return QStringLiteral(":/icons/zoom-in.svg");
        default:
            return {};
    }
}

namespace {

QPixmap Render(const QString& path, QSize size, qreal devicePixelRatio)
{
    InitResources();
    if (path.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // A ratio of zero or below falls back to 1.0. For example, a size of 100x50 at ratio 2 gives a
    // 200x100 pixmap.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pixmap(size * ratio);
    // A new QPixmap's contents are undefined, so it is cleared first; whatever the SVG leaves
    // undrawn then stays see-through.
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so that it is finished before the ratio is set and the pixmap is
        // returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is the pixmap's full physical size, so the drawing is scaled to fill it
        // whatever its default size.
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    // Set after drawing, the ratio makes the pixmap report device-independent pixels: 200x100 at
    // ratio 2 shows as 100x50.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QSize ImageSize(int bitmapId)
{
    InitResources();
    const QString path = ImagePath(bitmapId);
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QPixmap RenderImage(int bitmapId, QSize size, qreal devicePixelRatio)
{
    return Render(ImagePath(bitmapId), size, devicePixelRatio);
}

QIcon Icon(int iconId)
{
    const QString path = IconPath(iconId);
    if (path.isEmpty())
        return {};
    QIcon icon;
    // A size whose render fails is skipped, so an unreadable file gives an icon with no pixmaps.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = Render(path, QSize(side, side), 1.0);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace keq::res
