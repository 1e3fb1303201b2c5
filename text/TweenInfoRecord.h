// CTweenInfoRecord: one entry of a character tween set as a saveable object, with
// the field numbers save files give tween entries, and the helpers that write and
// read a whole set as a counted list of such nested blocks.
#pragma once

#include "resources/Serializable.h"
#include "text/TextRenderer.h"

#include <cstdint>

namespace quorvel {

class CTweenInfoRecord : public ISerializable {
public:
    CTweenInfoRecord() = default;
    explicit CTweenInfoRecord(const CTextRenderer::CTweenInfo& i) : info(i) {}

    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

    CTextRenderer::CTweenInfo info;
};

// A tween set as the numbered field `field`: a count, then each entry as a nested block.
void WriteTweenSet(CSerializer& s, const CTextRenderer::CTweenSet& set, int32_t field);
// Reads it back; returns true when the field is present (an absent one leaves set alone).
bool ReadTweenSet(CSerializer& s, CTextRenderer::CTweenSet& set, int32_t field);

} // namespace quorvel
