#pragma once
// What the trade-file readers need of the object whose trades they fill
// (a market system). The readers live below the engine, so they reach the
// market system only through this interface.
#include <cstdint>

#include "platform/locale_info.h"

namespace keq {

class Sequence;

class TradeListTarget {
public:
    virtual ~TradeListTarget() = default;
    virtual Sequence& tradeList() = 0;
    // Sizes the trade list to `size` slots before a read: keepTrades 1
    // keeps the present trades, risks and order (an appending read), 0
    // drops them. The settings record is left untouched. A size of 0 must
    // not change the name or the locale ids of the target: a file without
    // records does not make the system forget its locales.
    virtual void resetForRead(int32_t size, int32_t keepTrades) = 0;
    // The locale the trade file is written in (dates and numbers).
    virtual Lcid fileLcid() const = 0;
    // A reader found the file's exits out of order and sorted the trades by
    // exit date: the list no longer matches the file, so the target marks
    // its trades unsaved (to write the file back) and its document modified.
    virtual void tradesSortedOnRead() { }
};

} // namespace keq
