#pragma once
// Devices for report tests: a fixed-width measurer (10 units a character,
// 12 in bold; the font's height as the text height) and a canvas that
// records what is drawn and where pages begin and end.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "reports/report.h"

namespace keq::test {

class FixedMeasurer : public TextMeasurer {
public:
    TextExtent Measure(std::string_view utf8, const ReportFont& font) const override
    {
        const int perChar = font.weight >= 700 ? 12 : 10;
        return {perChar * Utf16Length(std::string(utf8)), font.height};
    }
};

class RecordingCanvas : public ReportCanvas {
public:
    struct Text {
        int page;
        int x;
        int y;
        std::string text;
        int weight;
    };
    void SetFont(const ReportFont& font) override { font_ = font; }
    void DrawText(int32_t x, int32_t y, std::string_view utf8) override
    {
        texts.push_back({page, x, y, std::string(utf8), font_.weight});
    }
    bool BeginPage() override
    {
        if (failNextPage)
            return false;
        ++page;
        ++pagesBegun;
        return true;
    }
    void EndPage() override { ++pagesEnded; }

    std::vector<Text> texts;
    int page = 1;
    int pagesBegun = 1; // the print protocol begins the first page
    int pagesEnded = 0;
    bool failNextPage = false;

private:
    ReportFont font_;
};

// The markup laid out for the screen at scale 1 with the fixed measurer.
inline Report LaidOut(const std::vector<std::string>& markup, int clientHeight = 400,
                      int clientWidth = 600)
{
    Report report;
    report.Layout(markup, clientHeight, clientWidth, FixedMeasurer());
    return report;
}

// The first markup line that starts with `start`, or lines.end().
inline std::vector<std::string>::const_iterator FindLine(const std::vector<std::string>& lines,
                                                         const std::string& start)
{
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

} // namespace keq::test
