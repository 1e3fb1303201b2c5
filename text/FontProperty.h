// CFontProperty: a text renderer's property set as a saveable object. It is what
// the `font` tag builds, what the per-layer font stacks hold and what save files
// store. It also converts a property set to the one-line text form scripts read
// back through variables, and applies tag attributes onto a property set.
#pragma once

#include "resources/Serializable.h"
#include "script/ScriptBlock.h"
#include "text/TextRenderer.h"

#include <string>

namespace quorvel {

class CFontProperty : public ISerializable {
public:
    CFontProperty() = default;
    explicit CFontProperty(const CTextRenderer::CProperty& p) : property(p) {}

    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

    // "font,left,0,top,0,...,style,shadow\,bold": every key with its value.
    std::string ToText() const;

    // Applies the attributes that are present; the others keep their values.
    static void ReadAttributes(const CScriptBlock::Attributes& attributes, CTextRenderer::CProperty& p);

    CTextRenderer::CProperty property;
};

} // namespace quorvel
