#pragma once
// Reads a market-system document chosen as a portfolio member, as the
// document itself reads it, for the description the member list shows.
#include <string>

namespace keq::dlg {

enum class MemberFileStatus {
    Read,       // a market-system document
    Unreadable, // no regular file, or it could not be read
    Refused,    // a document version the program does not read
    Damaged,    // not a market-system document, or cut short
};

struct MemberFileInfo {
    MemberFileStatus status = MemberFileStatus::Unreadable;
    // The chart title when the document titles its chart itself, else empty.
    std::string description;
};

MemberFileInfo ReadMemberFileInfo(const std::string& path);

} // namespace keq::dlg
