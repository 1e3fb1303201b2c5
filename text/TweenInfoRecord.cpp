/*
 * Saves and restores character tween sets through the serializer. Each entry becomes a record
 * whose members are written under fixed field numbers, and a whole set travels as a vector of such
 * records under one field number the caller gives.
 */
#include "text/TweenInfoRecord.h"

#include "resources/Serializer.h"

#include <vector>

namespace quorvel {

// The members go out in declaration order, each under the number save files have
// always used for it.
void CTweenInfoRecord::Serialize(CSerializer& s) const
{
    // Serialize and Deserialize must use the same number for each member; changing the number on
    // one side alone breaks the reading of saved sets.
    s.Write(info.param, 5);
    s.Write(info.entire, 8);
    s.Write(info.ease, 4);
    s.Write(info.diff, 3);
    s.Write(info.msec, 7);
    s.Write(info.delay, 6);
    s.Write(info.randomdelay, 9);
    s.Write(info.yoyo, 2);
    s.Write(info.direction, 1);
}

void CTweenInfoRecord::Deserialize(CSerializer& s)
{
    s.Read(info.param, 5);
    s.Read(info.entire, 8);
    s.Read(info.ease, 4);
    s.Read(info.diff, 3);
    s.Read(info.msec, 7);
    s.Read(info.delay, 6);
    s.Read(info.randomdelay, 9);
    s.Read(info.yoyo, 2);
    s.Read(info.direction, 1);
}

void WriteTweenSet(CSerializer& s, const CTextRenderer::CTweenSet& set, int32_t field)
{
    std::vector<CTweenInfoRecord> records(set.begin(), set.end());
    s.Write(records, field);
}

bool ReadTweenSet(CSerializer& s, CTextRenderer::CTweenSet& set, int32_t field)
{
    std::vector<CTweenInfoRecord> records;
    if (!s.Read(records, field))
        return false;
    // Existing entries are dropped rather than merged, so the set that was read replaces the old
    // one entirely.
    set.clear();
    for (const CTweenInfoRecord& r : records)
        set.push_back(r.info);
    return true;
}

} // namespace quorvel
