/*
 * Gives layer-tree nodes the image-layer getters. Each getter reads the displayed page's content
 * as an ILayer and answers null or false when the node is not kind 2 or its content is not an
 * ILayer. CreateEmpty makes the intermediate path nodes of this class.
 */
#include "display/ProgressiveLayerSet.h"

namespace quorvel {

std::shared_ptr<CProgressiveDisplayObjectSet> CProgressiveLayerSet::CreateEmpty() const
{
    return std::make_shared<CProgressiveLayerSet>();
}

std::shared_ptr<ILayer> CProgressiveLayerSet::DisplayedLayer() const
{
    if (m_kind != KIND_LAYER)
        return nullptr;
    return std::dynamic_pointer_cast<ILayer>(DisplayedContent());
}

std::shared_ptr<ILayer> CProgressiveLayerSet::PendingLayer() const
{
    if (m_kind != KIND_LAYER)
        return nullptr;
    return std::dynamic_pointer_cast<ILayer>(pendingContent());
}

std::shared_ptr<ISurface> CProgressiveLayerSet::getSurface() const
{
    auto l = DisplayedLayer();
    return l ? l->getSurface() : nullptr;
}

std::shared_ptr<ISurface> CProgressiveLayerSet::getMask() const
{
    auto l = DisplayedLayer();
    return l ? l->getMask() : nullptr;
}

bool CProgressiveLayerSet::isDraggable() const
{
    auto l = DisplayedLayer();
    return l ? l->isDraggable() : false;
}

// Each expansion forwards to the displayed layer's method of the same name, or gives an empty
// handler when there is no layer.
#define QUORVEL_LAYER_HANDLER_GETTER(name)          \
    LayerHandler CProgressiveLayerSet::name() const \
    {                                               \
        auto l = DisplayedLayer();                  \
        return l ? l->name() : nullptr;             \
    }
QUORVEL_LAYER_HANDLER_GETTER(getOnClick)
QUORVEL_LAYER_HANDLER_GETTER(getOnRollover)
QUORVEL_LAYER_HANDLER_GETTER(getOnRollout)
QUORVEL_LAYER_HANDLER_GETTER(getOnDragIn)
QUORVEL_LAYER_HANDLER_GETTER(getOnDrag)
QUORVEL_LAYER_HANDLER_GETTER(getOnDragOut)
#undef QUORVEL_LAYER_HANDLER_GETTER

} // namespace quorvel
