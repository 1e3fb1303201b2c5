// IUI: a UI widget. Widgets are display objects the screen keeps apart from the
// layer tree, in its widget table by id: they are updated after the tree and drawn
// above it, below the message layers. A widget is configured once from a property
// map whose values are dynamically typed (integers, strings, callables), so each
// kind of widget reads the properties it knows and the tag that makes it stays
// generic.
#pragma once

#include "display/DisplayObject.h"

#include <any>
#include <map>
#include <string>

namespace quorvel {

class IUI : public virtual IDisplayObject {
public:
    using Properties = std::map<std::string, std::any>;

    ~IUI() override = default;
    // Builds the widget from its properties. Returns true when it failed (the
    // contract of this interface): a property is missing, has the wrong type or
    // names something that cannot be loaded.
    [[nodiscard]] virtual bool configure(const Properties& properties) = 0;
};

} // namespace quorvel
