#include "dialogs/core/member_file.h"

#include <cstdint>
#include <exception>
#include <filesystem>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/archive.h"
#include "platform/save_file.h"

namespace keq::dlg {
namespace {

// A member document holds settings and a trade-file link, not trades.
constexpr std::size_t kMaxMemberDocumentBytes = std::size_t{256} << 20;

} // namespace

MemberFileInfo ReadMemberFileInfo(const std::string& path)
{
    MemberFileInfo info;
    std::error_code ec;
    std::string bytes;
    // A device or pipe named by mistake must not block the dialog.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) ||
        !ReadWholeFile(path, bytes, nullptr, kMaxMemberDocumentBytes))
        return info;
    Archive ar = Archive::forLoading(std::string_view(bytes));
    try {
        const int32_t version = ar.readInt32();
        ar.setObjectSchema(version);
        MarketSystem ms;
        const int32_t result = ms.Serialize(ar, path);
        if (result == kDocumentRefused) {
            info.status = MemberFileStatus::Refused;
            return info;
        }
        if (result != kDocumentRead) {
            info.status = MemberFileStatus::Damaged;
            return info;
        }
        // The chart format that follows, as far as its title: two point
        // sizes, the title, two faces, eight flags and colours, then the
        // automatic-title flag (version 20000 and from 30000 on; older
        // titles are the user's).
        ar.readInt32();
        ar.readInt32();
        const std::string title = ar.readString();
        ar.readString();
        ar.readString();
        for (int i = 0; i < 8; ++i)
            ar.readInt32();
        const int32_t autoTitle = (version == 20000 || version >= 30000) ? ar.readInt32() : 0;
        info.status = MemberFileStatus::Read;
        if (autoTitle == 0)
            info.description = title;
    } catch (const std::exception&) {
        info.status = MemberFileStatus::Damaged;
        info.description.clear();
    }
    return info;
}

} // namespace keq::dlg
