/*
 * Script tag handlers that create, change and remove layers in the main screen's layer tree; each
 * takes an SLayerTagContext, the tag's CScriptBlock and a restoring flag. The creating handlers
 * (TagLyc, TagAnime in init mode, TagVideoLayer) load their images or stream first. Only once that
 * succeeds do they delete whatever sits at the id and below, so a failed load leaves the old layer
 * in place. When not restoring, each change goes into context.records: creations replace the id's
 * record, and later property and frame tags append to it. Every handler does nothing while the
 * screen is absent or has failed, and errors are logged while the handler returns Continue.
 */
#include "display/LayerTags.h"

#include "base/Charset.h"
#include "base/Limits.h"
#include "base/Saturate.h"
#include "base/ScriptLog.h"
#include "display/AnimationLayer.h"
#include "display/Mja.h"
#include "resources/PathAuthority.h"

#include <cstdio>
#include <limits>

namespace quorvel {

namespace {

// These texts are converted from UTF-8 to the game's character set by AttributeMessage before they
// are logged.
const char kFileNotFound[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
const char kAnimationNotFound[] = "指定されたアニメーションが見つかりません。";

// Levels passed to the log callback or CScriptLog: errors for refusals, a warning for a missing
// layer in TagLyprop, and a trace for TagLydel's memory listing.
enum ELogLevel : int {
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_TRACE = 3,
};

// A callback set in the context receives every message in place of the shared script log.
void Log(SLayerTagContext& context, int level, const std::string& message)
{
    if (context.log)
        context.log(level, message);
    else
        CScriptLog::Instance().Write(level, message);
}

// "[tag attr="value"] text", with the text in the game's character set.
std::string AttributeMessage(const SLayerTagContext& context, const CScriptBlock& block, const char* attr,
                             const char* text)
{
    // Only the fixed text is converted from UTF-8; the tag name and attribute value are inserted
    // as they are.
    return "[" + block.name + " " + attr + "=\"" + block.Get(attr) + "\"] " + FromUtf8(text, context.charset);
}

// Any value other than the exact text "0" is true, so "00" or "no" also switch a flag on.
bool AttributeBool(const std::string& value)
{
    return value != "0";
}

// Removes the layer at id and below, with their table entries and (unless
// restoring) their records.
void DeleteLayers(SLayerTagContext& context, const std::string& id, bool restoring)
{
    // deleteLayer fills collected with every removed entry, so the records of layers below the id
    // are erased too, not only the id's own.
    CQelLayer::LayerMap collected;
    context.screen->deleteLayer(id, collected);
    if (!restoring && context.records)
        for (const auto& entry : collected)
            context.records->Erase(entry.first);
}

// Refuses (with a message) an id with more parts than a layer path may have.
bool IdTooDeep(SLayerTagContext& context, const CScriptBlock& block, const std::string& id)
{
    // The count comes from LayerIdParts; an id exactly at kMaxLayerIdParts is still accepted.
    if (LayerIdParts(id) <= kMaxLayerIdParts)
        return false;
    Log(context, LOG_ERROR,
        "[" + block.name + "] " + FromUtf8("レイヤーIDの階層が深すぎます。", context.charset) + " ("
            + std::to_string(LayerIdParts(id)) + " > " + std::to_string(kMaxLayerIdParts) + ")");
    return true;
}

// An image layer showing `file` (and `mask`), anchored at its centre, its images
// acquired from the surface manager; null, with a message, when an image cannot
// be loaded.
std::shared_ptr<ILayer> LoadImageLayer(SLayerTagContext& context, const CScriptBlock& block)
{
    CMainScreen& screen = *context.screen;
    CSurfaceManager* manager = screen.GetSurfaceManager();
    // An image refused for its size says so instead of "not found".
    auto refusal = [&](const char* attr) {
        // A file that is there but cannot be decoded says why beside the message.
        if (manager->GetLastError().empty())
            return AttributeMessage(context, block, attr, kFileNotFound)
                   + (manager->GetDecodeError().empty() ? std::string() : " (" + manager->GetDecodeError() + ")");
        // A non-empty last error from the manager, such as a size refusal, is logged in place of
        // the fixed text and without character set conversion.
        return "[" + block.name + " " + attr + "=\"" + block.Get(attr) + "\"] " + manager->GetLastError();
    };
    // From here on the surface is held from the manager, so every later failure path has to
    // release it, as the mask branch does.
    std::shared_ptr<ISurface> surface = manager->acquire(block.Get("file"));
    if (!surface) {
        Log(context, LOG_ERROR, refusal("file"));
        return nullptr;
    }
    std::shared_ptr<ISurface> mask;
    if (block.Has("mask")) {
        mask = manager->acquire(block.Get("mask"));
        if (!mask) {
            Log(context, LOG_ERROR, refusal("mask"));
            // The main surface was already acquired, so it goes back before giving up on the mask.
            manager->release(surface);
            return nullptr;
        }
    }
    surface->prepare();
    std::shared_ptr<ILayer> layer = screen.getLayerFactory()->create();
    layer->setSurface(surface);
    if (mask) {
        layer->setMask(mask);
        // CLayer::setMask returns without a signal when it refuses a mask, so comparing getMask
        // with the mask is how a refusal is detected.
        if (layer->getMask() != mask) {
            // Refused (not 8-bit, or another size): it is not used, so it goes back.
            manager->release(mask);
        }
    }
    // The anchor is the centre in integer pixels: a 101-pixel-wide image anchors at x 50.
    layer->setAnchorX(layer->getWidth() / 2);
    layer->setAnchorY(layer->getHeight() / 2);
    return layer;
}

// The display attributes (left, top, alpha, anchors, scales, rotation, mirroring,
// visibility, clip, blend mode) in their fixed order, gathered first and then
// applied together.
void ApplyDisplayAttributes(IDisplayObject& object, const CScriptBlock& block)
{
    // Property indexes are 0-7 for the integers in kIntegers order, 8-10 for the booleans, 11 for
    // the clip and 12 for the blend mode; the switch below depends on these numbers.
    struct SChange {
        int32_t property;
        int32_t value;
        CRect clip;
    };
    std::vector<SChange> changes;
    static const char* const kIntegers[] = {"left", "top", "alpha", "anchorx", "anchory", "xscale", "yscale", "rotate"};
    for (int32_t i = 0; i < 8; ++i) {
        if (!block.Has(kIntegers[i]))
            continue;
        int32_t value = AttributeInt(block.Get(kIntegers[i]));
        // Indexes 5 and 6 are xscale and yscale, which are given in percent and converted by
        // PercentToFixed.
        if (i == 5 || i == 6)
            value = PercentToFixed(value);
        changes.push_back({i, value, CRect()});
    }
    static const char* const kBooleans[] = {"reversex", "reversey", "visible"};
    for (int32_t i = 0; i < 3; ++i)
        if (block.Has(kBooleans[i]))
            changes.push_back({8 + i, AttributeBool(block.Get(kBooleans[i])) ? 1 : 0, CRect()});
    // The clip is split at every comma, keeping empty pieces. Only exactly four pieces (x, y,
    // width, height) are applied, so "0,0,100" and "0,0,100,50,1" are both ignored.
    if (block.Has("clip")) {
        const std::string& text = block.Get("clip");
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t comma = text.find(',', start);
            parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (parts.size() == 4)
            changes.push_back({11, 0,
                               CRect(AttributeInt(parts[0]), AttributeInt(parts[1]), AttributeInt(parts[2]),
                                     AttributeInt(parts[3]), true)});
    }
    if (block.Has("layermode")) {
        const std::string& mode = block.Get("layermode");
        // An unknown mode name leaves value at -1 and adds no change.
        int32_t value = -1;
        if (mode == "normal")
            value = LAYER_MODE_NORMAL;
        else if (mode == "add")
            value = LAYER_MODE_ADD;
        else if (mode == "multiply")
            value = LAYER_MODE_MULTIPLY;
        else if (mode == "screen")
            value = LAYER_MODE_SCREEN;
        if (value >= 0)
            changes.push_back({12, value, CRect()});
    }
    // Changes are applied in gathering order: the integers first, then the booleans, the clip and
    // the blend mode.
    for (const SChange& c : changes) {
        switch (c.property) {
        case 0:
            object.setLeft(c.value);
            break;
        case 1:
            object.setTop(c.value);
            break;
        case 2:
            object.setAlpha(c.value);
            break;
        case 3:
            object.setAnchorX(c.value);
            break;
        case 4:
            object.setAnchorY(c.value);
            break;
        case 5:
            object.setXScale(c.value);
            break;
        case 6:
            object.setYScale(c.value);
            break;
        case 7:
            object.setRotate(c.value);
            break;
        case 8:
            object.setReverseX(c.value != 0);
            break;
        case 9:
            object.setReverseY(c.value != 0);
            break;
        case 10:
            object.setVisible(c.value != 0);
            break;
        case 11:
            object.setClip(c.clip);
            break;
        case 12:
            object.setLayerMode(c.value);
            break;
        }
    }
}

} // namespace

int32_t AttributeInt(const std::string& value)
{
    return ParseInt32Saturated(value);
}

const LayerHandler& DefaultRolloverHandler()
{
    // One shared empty tag block, built on first use; TagLyprop gives it to draggable layers that
    // have no rollover handler.
    static const LayerHandler handler = std::make_shared<const CScriptBlock>(CScriptBlock::KIND_TAG, 0, std::string());
    return handler;
}

ETagFlow TagLyc(SLayerTagContext& context, const CScriptBlock& block, bool restoring)
{
    // When the screen has failed, the tag is skipped and the script continues.
    if (!context.screen || context.screen->HasFailed())
        return ETagFlow::Continue;
    CMainScreen& screen = *context.screen;
    CSurfaceManager* manager = screen.GetSurfaceManager();
    const std::string id = block.Get("id");
    if (IdTooDeep(context, block, id))
        return ETagFlow::Continue;
    // The image is loaded before anything is deleted, so a failed load leaves an existing layer at
    // the id untouched.
    std::shared_ptr<ILayer> layer = LoadImageLayer(context, block);
    if (!layer)
        return ETagFlow::Continue;
    DeleteLayers(context, id, restoring);
    auto node = std::make_shared<CQelLayer>(layer, manager);
    // Under an image layer nothing is made, silently, and a replay does the same;
    // the number of parts was checked above.
    screen.GetRoot()->set(id, node).Ignore();
    // Replace rather than Append: the id's record starts over from this tag and drops earlier
    // property tags.
    if (!restoring && context.records)
        context.records->Replace(id, block);
    return ETagFlow::Continue;
}

ETagFlow TagAnime(SLayerTagContext& context, const CScriptBlock& block, bool restoring)
{
    if (!context.screen || context.screen->HasFailed())
        return ETagFlow::Continue;
    CMainScreen& screen = *context.screen;
    CSurfaceManager* manager = screen.GetSurfaceManager();
    const std::string id = block.Get("id");
    const std::string mode = block.Get("mode");
    const bool init = mode == "init";
    // Only init checks the depth; every other mode needs an existing animation at the id.
    if (init && IdTooDeep(context, block, id))
        return ETagFlow::Continue;
    // The frame: an image layer with its own display properties, drawn relative to
    // the animation.
    std::shared_ptr<ILayer> frame;
    // Every mode except end loads a frame image; end passes a null frame to add, together with its
    // time.
    if (mode != "end") {
        frame = LoadImageLayer(context, block);
        if (!frame)
            return ETagFlow::Continue;
        ApplyDisplayAttributes(*frame, block);
    }
    std::shared_ptr<CQelLayer> node = screen.GetRoot()->FindLayer(id);
    // A node found at the id counts only when it is an object node whose pending content is a
    // CAnimationLayer; anything else is treated as absent.
    if (node
        && (node->getKind() != CQelLayer::KIND_OBJECT
            || !std::dynamic_pointer_cast<CAnimationLayer>(node->pendingContent())))
        node.reset();
    if (!init && !node) {
        Log(context, LOG_ERROR, AttributeMessage(context, block, "id", kAnimationNotFound));
        // LoadImageLayer acquired the frame's images, so they are released before returning; a
        // refused mask was already given back there.
        if (frame) {
            manager->release(frame->getSurface());
            if (frame->getMask())
                manager->release(frame->getMask());
        }
        return ETagFlow::Continue;
    }
    if (init) {
        // The clock lambda captures the screen by reference, so the animation reads screen.Now()
        // whenever it asks for the time.
        auto animation = std::make_shared<CAnimationLayer>([&screen] { return screen.Now(); });
        animation->init(frame);
        // Old layers are deleted only after the new animation exists, and the first frame is
        // registered with the node at time 0.
        DeleteLayers(context, id, restoring);
        node = std::make_shared<CQelLayer>(CQelLayer::KIND_OBJECT, animation, manager);
        node->HoldFrameImages(0, frame);
        screen.GetRoot()->set(id, node).Ignore();
    } else if (mode == "add" || mode == "end") {
        // The time attribute is parsed by AttributeInt; a missing attribute gives whatever
        // ParseInt32Saturated returns for an empty value.
        const int32_t time = AttributeInt(block.Get("time"));
        std::dynamic_pointer_cast<CAnimationLayer>(node->editContent())->add(frame, time);
        node->HoldFrameImages(time, frame);
    }
    // init replaces the record and every other mode appends to it, so a replay rebuilds the frames
    // in their original order.
    if (!restoring && context.records) {
        if (init)
            context.records->Replace(id, block);
        else
            context.records->Append(id, block);
    }
    return ETagFlow::Continue;
}

ETagFlow TagLyprop(SLayerTagContext& context, const CScriptBlock& block, bool restoring)
{
    if (!context.screen || context.screen->HasFailed())
        return ETagFlow::Continue;
    CMainScreen& screen = *context.screen;
    const std::string id = block.Get("id");
    std::shared_ptr<CQelLayer> node = screen.GetRoot()->FindLayer(id);
    if (!node) {
        // A missing layer is only a warning, and the tag is then not recorded.
        Log(context, LOG_WARNING, AttributeMessage(context, block, "id", kLayerNotFound));
        return ETagFlow::Continue;
    }
    std::shared_ptr<IDisplayObject> object = node->editContent();

    ApplyDisplayAttributes(*object, block);

    // Only the low 8 bits are kept: 256 becomes 0, 300 becomes 44, and -1 becomes 255.
    if (block.Has("clickablethreshold"))
        screen.GetClickableThresholds()[id] =
            static_cast<uint8_t>(AttributeInt(block.Get("clickablethreshold")) & 0xFF);
    if (block.Has("draggable")) {
        // Only plain layer nodes whose content is an ILayer can be dragged; other kinds ignore the
        // attribute without a message.
        if (auto layer = std::dynamic_pointer_cast<ILayer>(object); layer && node->getKind() == CQelLayer::KIND_LAYER) {
            const bool draggable = AttributeBool(block.Get("draggable"));
            layer->setDraggable(draggable);
            if (draggable) {
                // A rollover handler the layer already has is kept.
                if (!layer->getOnRollover())
                    layer->setOnRollover(DefaultRolloverHandler());
                // The node, not the page object: it stays valid across later
                // copies and flips, and its setters reach both pages.
                screen.GetDraggableLayers()[id] = node;
            } else {
                // Turning dragging off removes the id from the screen's draggable table; an id
                // that is not there leaves the table unchanged.
                screen.GetDraggableLayers().erase(id);
            }
        }
    }
    // The tag is appended to the id's record even when none of its attributes took effect.
    if (!restoring && context.records)
        context.records->Append(id, block);
    return ETagFlow::Continue;
}

ETagFlow TagLydel(SLayerTagContext& context, const CScriptBlock& block, bool restoring)
{
    if (!context.screen || context.screen->HasFailed())
        return ETagFlow::Continue;
    // Deletion comes first, so the debug listing shows the surfaces that remain afterwards.
    DeleteLayers(context, block.Get("id"), restoring);
    if (context.debugOutput != 0) {
        CSurfaceManager* manager = context.screen->GetSurfaceManager();
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 lists the active surfaces and pass 1 the cached ones, each with its total
            // size in megabytes and its names joined by commas.
            const CSurfaceManager::SurfaceMap& surfaces = pass == 0 ? manager->getActive() : manager->getCached();
            double bytes = 0;
            std::string names;
            for (const auto& entry : surfaces) {
                bytes += entry.second->getByteSize();
                names += entry.first + ", ";
            }
            // snprintf cuts only the header to 63 characters; the names are appended afterwards as
            // a std::string, so their length is not limited.
            char line[64];
            std::snprintf(line, sizeof(line), pass == 0 ? "Active(%fMB): " : "Cache (%fMB): ", bytes / 1024.0 / 1024.0);
            Log(context, LOG_TRACE, line + names);
        }
    }
    return ETagFlow::Continue;
}

namespace {

// A disk file of the game folder (never an archive entry), admitted by the path
// authority; null when there is none.
std::shared_ptr<CFile> OpenDiskFile(const std::string& name)
{
    std::string path;
    // Lookup is limited to reading under the game root; a failed lookup, or a file that does not
    // open, gives null.
    if (CPathAuthority::Locate(name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_GAME, path).Failed())
        return nullptr;
    auto file = std::make_shared<CFile>();
    if (file->Open(path))
        return nullptr;
    return file;
}

} // namespace

ETagFlow TagVideoLayer(SLayerTagContext& context, const CScriptBlock& block, bool restoring)
{
    if (!context.screen || context.screen->HasFailed())
        return ETagFlow::Continue;
    CMainScreen& screen = *context.screen;
    const std::string id = block.Get("id");
    if (IdTooDeep(context, block, id))
        return ETagFlow::Continue;
    const std::string name = block.Get("file");
    // Streams are read from disk as they play, so they are loose files only.
    std::shared_ptr<CFile> file = OpenDiskFile(name);
    // The name is tried as given, then with ".mja" appended.
    if (!file)
        file = OpenDiskFile(name + ".mja");
    if (!file) {
        Log(context, LOG_ERROR, AttributeMessage(context, block, "file", "指定されたファイルは見つかりません。"));
        return ETagFlow::Continue;
    }
    auto video = std::make_shared<CMja>([&screen] { return screen.Now(); });
    std::shared_ptr<ISurface> surface = screen.getSurfaceFactory()->create();
    // A non-zero result from open means the stream is refused; looping is on only when a loop
    // attribute is present and not "0".
    if (video->open(surface, file, block.Has("loop") && AttributeBool(block.Get("loop")))) {
        Log(context, LOG_ERROR, AttributeMessage(context, block, "file", "指定されたファイルは非対応形式です。"));
        return ETagFlow::Continue;
    }
    std::shared_ptr<ILayer> layer = screen.getLayerFactory()->create();
    layer->setSurface(surface);
    // The anchors are read from the surface after open, which has set its size by then.
    layer->setAnchorX(surface->getWidth() / 2);
    layer->setAnchorY(surface->getHeight() / 2);
    // As in TagLyc, the old layers are removed only after the stream has opened.
    DeleteLayers(context, id, restoring);
    auto node = std::make_shared<CQelLayer>(layer, screen.GetSurfaceManager());
    node->SetVideo(std::move(video));
    screen.GetRoot()->set(id, node).Ignore();
    if (!restoring && context.records)
        context.records->Replace(id, block);
    // On success this handler returns StopFrame, while all other outcomes, here and in the other
    // handlers, return Continue.
    return ETagFlow::StopFrame;
}

} // namespace quorvel
