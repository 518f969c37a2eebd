#pragma once
// The one way files are written: the bytes go to a new temporary file in the
// target's folder, which is flushed to disk and then renamed over the target.
// A failure at any step removes the temporary file and leaves the old target
// whole; readers never see a half-written file.
#include <cstddef>
#include <string>
#include <string_view>

namespace keq {

// Writes `bytes` to `path` atomically. An existing target that the process
// may not write (for example mode 0444) is refused as a plain write would
// refuse it ("Permission denied"), even in a folder it may write; one it may
// write keeps its permission bits (and owner, where the process may set
// it). A link is followed and its target replaced; a link to a file that
// does not exist makes it, as a plain write would, and a link that cannot be
// followed (a loop, a missing folder) fails for that reason, the link kept
// as it was. On failure returns false
// and, when `error` is given, the system's text for the cause (for example
// "No such file or directory").
bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// What opening a file for writing, without truncating it, found: whether
// it opened, whether it is empty, and what the open made.
struct WriteProbe {
    bool opened = false;
    bool empty = false;
    // The file the open made, where the path led (through any link); empty
    // when it made none.
    std::string made;
    unsigned long long madeDevice = 0;
    unsigned long long madeInode = 0;
};

// Opens `path` for writing (creating it when missing, never truncating it)
// and closes it again, as a check before the file is written or asked
// about. Only a regular file counts; a FIFO without a reader fails instead
// of blocking.
WriteProbe ProbeForWriting(const std::string& path);

// Removes the file `probe` made, when it made one and that file is still
// there: the file itself, never a link that led to it.
void RemoveProbedFile(const WriteProbe& probe);

constexpr size_t kReadWholeFileLimit = size_t{1} << 30;

// Reads the whole file into `out`. Fails (leaving `out` untouched) when the
// file cannot be read, is a folder, or holds more than `maxBytes` bytes.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error,
                   size_t maxBytes = kReadWholeFileLimit);

} // namespace keq
