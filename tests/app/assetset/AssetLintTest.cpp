// A lint over every JSON description of the source assets: each file parses
// strictly, each key is one its reader knows, each word is in its table
// (a misspelt word is no error to the builders: it takes the table's
// fallback, at best with a warning when a map reads it), and each shader a
// pass names exists.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "DataPaths.h"
#include "varmo/app/config/builder/DocumentWords.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

// Root for every lookup in this test. The names the lint compares, such as "terrains/map", are
// relative to this folder, and shaders and effects are looked up in "effects" below it.
fs::path configDir() {
    return fs::path(VARMO_SOURCE_ASSETS) / "svc/config";
}

// A file that cannot be opened gives an empty string, not an exception: a description then fails
// in parseStrict, and a shader fails the macro search in lintEffect. Binary mode keeps the line
// ends as stored, which matters to that search because it expects a line feed right after the
// macro name.
std::string readText(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Strict: no comments, no trailing commas, no duplicate keys.
bool parseStrict(std::string const& text, Json::Value* value, std::string* errors) {
    Json::CharReaderBuilder builder;
    // Strict mode also refuses a root that is neither an object nor an array, and text after the
    // root. An empty file is therefore a parse fault and not a null value.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // newCharReader hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), value, errors);
}

// The JSON files: every file under svc/config except shaders and notes.
std::vector<fs::path> descriptionFiles() {
    std::vector<fs::path> files;
    // The walk order is unspecified, so nothing may depend on the order of the result.
    for (auto const& entry : fs::recursive_directory_iterator(configDir())) {
        auto const ext = entry.path().extension().string();
        // The descriptions are named without an extension, as in "terrains/map", and an empty
        // extension passes this test. So does any extension not listed: a new kind of non-JSON
        // file under this folder gets parsed, and fails, until its extension is added here.
        if (entry.is_regular_file() && ext != ".glsl" && ext != ".metal" && ext != ".md") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// The word tables of the rendering description builders.
Words const kCompare = {"always", "equal",      "greater", "greater_equal",
                        "less",   "less_equal", "never",   "not_equal"};
// Like the other tables, this is matched exactly and with case, so "One" would be a fault.
Words const kBlendFactor = {"destination_alpha",
                            "destination_color",
                            "one",
                            "one_minus_destination_alpha",
                            "one_minus_destination_color",
                            "one_minus_source_alpha",
                            "one_minus_source_color",
                            "source_alpha",
                            "source_color",
                            "zero"};
// "add" is not a word here. The two mode keys are optional in lintEffect, so a blend that wants
// none of these four leaves them out.
Words const kBlendMode = {"subtract", "reverse_subtract", "min", "max"};
// "set" is the word that lintStencilForBothBackEnds takes for a replace; it is accepted there on
// all three outcomes.
Words const kStencilOperation = {"dcrement_saturate",
                                 "decrement_wrap",
                                 "increment_saturate",
                                 "increment_wrap",
                                 "invert",
                                 "keep",
                                 "set",
                                 "zero"};
Words const kCull = {"none", "front", "frontAndBack", "back"};
Words const kScreenLayout = {"left",     "right",     "top",         "bottom",
                             "top_left", "top_right", "bottom_left", "bottom_right"};
// Shared by effect files and techniques, as both send their command entries through lintCommand.
Words const kCommand = {"polygon_offset", "clear_depth_buffer", "clear_color_buffer", "clear_stencil_buffer",
                        "clear_all_buffer"};
// "pass" is ours for the ordinary effect pass (any unlisted word makes one).
Words const kPrimitive = {"lines", "triangles"};
// The layouts an effect may name: the preset table, nothing else.
Words const kVertexPreset = [] {
    // Copied from the header's own table, so a preset added there is accepted here without a
    // change to this test.
    Words words;
    for (auto const& entry : varmo::graphics::buffer::StringToVertexComponentPresetEnum) {
        words.emplace(entry.first);
    }
    return words;
}();
// "command" is missing on purpose: lintEffect hands such entries to lintCommand before it looks a
// type up here.
Words const kPassType = {"pass", "screen_quad_pass", "render_target_array_pass"};
// Layer descriptions: the readers' own word lists. A map and a panorama
// layer document share the key "type"; each reader knows its own words.
Words wordsOf(std::initializer_list<varmo::app::config::builder::DocumentKeyWords> keys) {
    // Merges the word lists of all the given keys into one set. A word that stands in several
    // lists is kept once, and the result no longer tells which list it came from.
    Words words;
    for (auto const& key : keys) {
        for (auto const word : key.words) {
            words.emplace(word);
        }
    }
    return words;
}
namespace document_words = varmo::app::config::builder::document_words;
// The merged set accepts map words and panorama words alike, since lintLayers is not told which
// view a file serves.
Words const kLayerType = wordsOf({document_words::kMapLayerType, document_words::kPanoramaLayerType});
// Written out by hand, unlike its neighbours that come from the readers' lists, so a new reader
// word has to be added here before a layer may name it.
Words const kReader = {"m6b_to_shape",
                       "m6g_to_shape",
                       "m6k_to_shape",
                       "w8q_to_shape",
                       "json_to_poi_shape",
                       "image_to_wtm_2d_terrain_shape",
                       "normal_map_to_wtm_2d_terrain_shape",
                       "tile_image_to_panorama_tile_shape",
                       "preview_image_to_panorama_prev_shape"};
Words const kPriority = wordsOf({document_words::kLoadingPriority});
Words const kPolicy = wordsOf({document_words::kLayerPolicy});
Words const kAnimation = wordsOf({document_words::kShapeAnimation});

// Collects the faults of one file as "where: what" lines.
class Lint {
public:
    // Recording a fault does not stop the check. The caller goes on, so one run shows all the
    // faults it can reach in a file.
    void fault(std::string const& where, std::string const& what) { faults_.push_back(where + ": " + what); }

    // Keys outside `known` are faults: a reader never sees a misspelt key.
    void keys(Json::Value const& object, std::string const& where, Words const& known) {
        // An absent member reads as null, which is no object either, so a missing nested object is
        // reported here as well. The return is needed because getMemberNames may not be called on
        // an array, a string or a number.
        if (!object.isObject()) {
            fault(where, "not an object");
            return;
        }
        for (auto const& key : object.getMemberNames()) {
            if (known.count(key) == 0) {
                fault(where, "unknown key \"" + key + "\"");
            }
        }
    }
    // Tests presence and nothing more: a key with an explicit null counts as given. The kind of
    // the value and its word are left to the other checks. The set is sorted, so missing keys are
    // reported in alphabetical order.
    void required(Json::Value const& object, std::string const& where, Words const& keys) {
        for (auto const& key : keys) {
            if (!object.isMember(key)) {
                fault(where, "missing \"" + key + "\"");
            }
        }
    }
    void word(Json::Value const& value, std::string const& where, Words const& table) {
        // The string test has to come first, because asString throws on an array or an object. A
        // null from an absent key is no string, so an absent word is a fault here; optionalWord is
        // the call for words that may be left out.
        if (!value.isString() || table.count(value.asString()) == 0) {
            // toStyledString can print any kind of value, so a number or a whole object given in
            // place of a word still shows up in the message. The cut keeps a large object from
            // flooding it.
            fault(where, "\"" + value.toStyledString().substr(0, 40) + "\" is not a word of its table");
        }
    }
    void optionalWord(Json::Value const& object, std::string const& key, std::string const& where,
                      Words const& table) {
        // Being absent is fine, but a key that is present must hold a word: an explicit null is
        // still a fault.
        if (object.isMember(key)) {
            word(object[key], where + "." + key, table);
        }
    }

    // The reference lives as long as the Lint, so callers that outlive it have to copy, as
    // lintFile does by returning a vector by value.
    std::vector<std::string> const& faults() const { return faults_; }

private:
    std::vector<std::string> faults_;
};

// The set is taken by value so that it can grow here without touching the caller's. Effect files
// pass "metal" as an extra key; techniques pass none.
void lintCommand(Lint& lint, Json::Value const& entry, std::string const& where, Words extraKeys) {
    // The argument keys of all commands are known on each of them, so "offset" on a clear command
    // is not reported.
    extraKeys.insert({"type", "command", "offset", "unit", "depth", "stencil", "color", "attachment_index"});
    lint.keys(entry, where, extraKeys);
    // "command" is not asked for through required: an absent one reads as null and fails this word
    // check.
    lint.word(entry["command"], where + ".command", kCommand);
    // The other commands have no required arguments. A bare "clear_all_buffer" with just a colour
    // is reported for "depth" and "stencil".
    if (entry["command"].asString() == "clear_all_buffer") {
        // Absent keys clear to 0: depth 0 lets nothing pass less-equal.
        lint.required(entry, where, {"color", "depth", "stencil"});
    }
}

// The other back end's reader takes a stencil object as "compare not-equal,
// replace on every outcome through the masks". This reader follows the
// words, so an object means the same to both only when it says that too.
// Keeping is replacing where nothing is written, on a stencil failure when
// every written bit is read (the failed test found them equal to the
// reference), and on a depth failure that cannot happen.
void lintStencilForBothBackEnds(Lint& lint, Json::Value const& entry, std::string const& where) {
    auto const& stencil = entry["stencil"];
    // A disabled object is not compared any further. An absent "enable" reads as false and leaves
    // here too; lintEffect has already reported it as missing by then.
    if (!stencil["enable"].asBool()) {
        return;
    }
    if (stencil["compare"].asString() != "not_equal") {
        lint.fault(where, "compares otherwise than not_equal");
    }
    unsigned const write = stencil["write"].asUInt();
    // Any bit written but not masked in is a fault. With write 255 and mask 128, 255 & ~128 is
    // 127, so it fails; write 128 with mask 128 leaves 0 and passes, and write 0 passes with any
    // mask. The "s_fail" row below can be plainly true because this check has reported the cases
    // where it would not hold.
    if ((write & ~stencil["mask"].asUInt()) != 0) {
        lint.fault(where, "writes bits it does not read");
    }
    // A depth test of "always" cannot fail, so the "z_fail" outcome does not occur and its word
    // makes no difference.
    bool const depthNeverFails = entry["depth"]["compare"].asString() == "always";
    // One row per stencil outcome: its key in the description, and whether "keep" leaves the same
    // result there as a replace would.
    struct Outcome {
        const char* key;
        bool keepIsReplace;
    } const outcomes[] = {
        {"s_fail", true}, {"z_fail", write == 0 || depthNeverFails}, {"z_pass", write == 0}};
    // Take write 128, mask 128 and depth "always": "keep" passes for "s_fail" and "z_fail", but on
    // "z_pass" it is a fault, since a replace would write the reference there. With write 0
    // nothing is stored, and "keep" passes on all three.
    for (auto const& outcome : outcomes) {
        std::string const operation = stencil[outcome.key].asString();
        // Stricter than the word table: "invert" or "zero" are words of kStencilOperation, yet
        // they are faults here whatever the masks are.
        if (operation != "set" && !(operation == "keep" && outcome.keepIsReplace)) {
            lint.fault(where + "." + outcome.key, "\"" + operation + "\" is not what a replace does here");
        }
    }
}

// An effect file is an array whose entries are either commands or passes. Commands leave the loop
// early through lintCommand; a pass has its keys checked first, then its shader files, its words
// and its nested state objects, and last the stencil rule that needs the whole entry.
void lintEffect(Lint& lint, Json::Value const& root) {
    fs::path const effectsDir = configDir() / "effects";
    if (!root.isArray() || root.empty()) {
        lint.fault("root", "not a non-empty array");
        return;
    }
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        auto const& entry = root[i];
        std::string const where = "[" + std::to_string(i) + "]";
        // An entry without a type reads as an empty string here, so it is treated as a pass and
        // then reported by the word check on kPassType.
        if (entry["type"].asString() == "command") {
            lintCommand(lint, entry, where, {"metal"});
            continue;
        }
        lint.keys(entry, where,
                  {"type", "suffix_name", "vp", "fp", "fp_solid_define", "layout", "clear_color", "clear_depth",
                   "clear_stencil", "render_target_layer_assignment", "depth", "stencil", "blend",
                   "read_render_targets", "cull", "metal", "primitive", "vertex_preset", "keep_image"});
        lint.word(entry["type"], where + ".type", kPassType);
        // Every state spelt out: the pass class's defaults are not what a
        // map pass needs.
        lint.required(entry, where, {"vp", "fp", "cull", "depth", "blend"});
        // Both names are relative to the effects folder and carry no extension: "vector/df_vs"
        // stands for effects/vector/df_vs.glsl. An absent key reads as an empty name and is
        // reported here as well as by required.
        for (std::string const key : {"vp", "fp"}) {
            std::string const name = entry[key].asString();
            if (name.empty() || !fs::is_regular_file(effectsDir / (name + ".glsl"))) {
                lint.fault(where + "." + key, "\"" + name + "\" names no shader file");
            }
        }
        if (entry.isMember("fp_solid_define")) {
            // A macro the shader never tests compiles a second program that
            // leaves nothing out.
            std::string const macro = entry["fp_solid_define"].asString();
            std::string const source = readText(effectsDir / (entry["fp"].asString() + ".glsl"));
            // The newline right after the name makes this a whole-word match: with "SOLID" a
            // shader line "#ifndef SOLID_FILL" does not count. A shader that tests the macro in
            // another way, such as with #ifdef, does not count either.
            if (macro.empty() || source.find("#ifndef " + macro + "\n") == std::string::npos) {
                lint.fault(where + ".fp_solid_define", "\"" + macro + "\" is no macro the fp shader tests");
            }
        }
        lint.word(entry["cull"], where + ".cull", kCull);
        lint.optionalWord(entry, "layout", where, kScreenLayout);
        // Unlike "vp" and "fp", this name includes its extension, and it may be left out.
        if (entry.isMember("metal")) {
            // A relative path inside the effects folder, as the reader
            // appends it to the folder.
            std::string const name = entry["metal"].asString();
            fs::path const path(name);
            // The search goes over the path's components, so any ".." is refused, even where the
            // path leads back in: "../effects/vector/df.metal" is a fault although it could
            // resolve to a file inside the folder.
            bool const inside = !name.empty() && path.is_relative() &&
                                std::find(path.begin(), path.end(), fs::path("..")) == path.end();
            // The string test catches a number, which asString has already turned into text above.
            // The extension test keeps a GLSL file that does exist, such as "vector/df_vs.glsl",
            // from passing as a Metal shader.
            if (!entry["metal"].isString() || !inside || path.extension() != ".metal" ||
                !fs::is_regular_file(effectsDir / path)) {
                lint.fault(where + ".metal", "\"" + name + "\" names no Metal shader file");
            }
        }
        lint.optionalWord(entry, "primitive", where, kPrimitive);
        lint.optionalWord(entry, "vertex_preset", where, kVertexPreset);
        // An absent "depth" has been reported by required above. The guard, like the one on
        // "blend", keeps it from being reported again as "not an object".
        if (entry.isMember("depth")) {
            lint.keys(entry["depth"], where + ".depth", {"write", "compare"});
            lint.required(entry["depth"], where + ".depth", {"write", "compare"});
            lint.word(entry["depth"]["compare"], where + ".depth.compare", kCompare);
        }
        if (entry.isMember("blend")) {
            auto const& blend = entry["blend"];
            lint.keys(blend, where + ".blend",
                      {"source", "dest", "source_alpha", "dest_alpha", "mode_rgb", "mode_alpha"});
            lint.required(blend, where + ".blend", {"source", "dest", "source_alpha", "dest_alpha"});
            // These four are required just above, so optionalWord is used to avoid a second fault
            // for one that is absent.
            for (std::string const key : {"source", "dest", "source_alpha", "dest_alpha"}) {
                lint.optionalWord(blend, key, where + ".blend", kBlendFactor);
            }
            lint.optionalWord(blend, "mode_rgb", where + ".blend", kBlendMode);
            lint.optionalWord(blend, "mode_alpha", where + ".blend", kBlendMode);
        }
        if (entry.isMember("stencil")) {
            auto const& stencil = entry["stencil"];
            // One set serves as both the known and the required keys, so an object that is present
            // has to hold exactly these eight. Leaving out the whole object is allowed.
            Words const keys = {"enable", "write", "compare", "ref", "mask", "s_fail", "z_fail", "z_pass"};
            lint.keys(stencil, where + ".stencil", keys);
            // A key missing inside a present object is 0 or a fallback word,
            // not the constructor default.
            lint.required(stencil, where + ".stencil", keys);
            lint.word(stencil["compare"], where + ".stencil.compare", kCompare);
            for (std::string const key : {"s_fail", "z_fail", "z_pass"}) {
                lint.word(stencil[key], where + ".stencil." + key, kStencilOperation);
            }
            // Gets the whole entry and not just the stencil object, because what "z_fail" may say
            // depends on the depth compare.
            lintStencilForBothBackEnds(lint, entry, where + ".stencil");
        }
    }
}

// The panorama readers take the clear depth and stencil from the top level
// (absent: 0, and then nothing passes less-equal) and the map reader from
// each render pass; a panorama technique gives both, and they agree.
void lintTechnique(Lint& lint, Json::Value const& root, bool panorama) {
    // "render_targets" is accepted as a key; its contents are not looked at here.
    lint.keys(root, "root", {"render_targets", "render_pass", "clear_depth", "clear_stencil"});
    if (panorama) {
        lint.required(root, "root", {"clear_depth", "clear_stencil"});
    }
    // The return keeps the loop below from indexing something that is no array. An absent
    // "render_pass" ends here too.
    if (!root["render_pass"].isArray() || root["render_pass"].empty()) {
        lint.fault("render_pass", "not a non-empty array");
        return;
    }
    for (Json::ArrayIndex i = 0; i < root["render_pass"].size(); ++i) {
        auto const& pass = root["render_pass"][i];
        std::string const where = "render_pass[" + std::to_string(i) + "]";
        lint.keys(pass, where,
                  {"render_target", "clear_color", "clear_depth", "clear_stencil", "operations"});
        lint.required(pass, where,
                      {"render_target", "clear_color", "clear_depth", "clear_stencil", "operations"});
        for (std::string const key : {"clear_depth", "clear_stencil"}) {
            // Compared as numbers, so 1 and 1.0 agree. A map technique may leave the top-level
            // keys out, and then there is nothing to compare; when it gives them, they have to
            // agree with each render pass, just as in a panorama technique.
            if (root.isMember(key) && root[key].asDouble() != pass[key].asDouble()) {
                lint.fault(where + "." + key, "differs from the top-level \"" + key + "\"");
            }
        }
        // The running z-order starts again at 10 for each render pass. A command moves it on by
        // one and an effect sets it to its own "z_order" plus one, so an effect that follows a
        // single command needs at least 11.
        int z = 10;
        // A null has size 0, so a pass without "operations", already reported above, simply skips
        // this loop.
        for (Json::ArrayIndex j = 0; j < pass["operations"].size(); ++j) {
            auto const& operation = pass["operations"][j];
            std::string const at = where + ".operations[" + std::to_string(j) + "]";
            std::string const type = operation["type"].asString();
            if (type == "command") {
                // No extra keys here, so "metal" on a command is a fault in a technique while an
                // effect file may have it.
                lintCommand(lint, operation, at, {});
                ++z;
            } else if (type == "effect") {
                lint.keys(operation, at, {"type", "name", "effect", "z_order"});
                lint.required(operation, at, {"name", "effect", "z_order"});
                // The operation names a folder, and the description is the file called "effect"
                // inside it: "vector" leads to effects/vector/effect.
                auto const file = configDir() / "effects" / operation["effect"].asString() / "effect";
                if (!fs::is_regular_file(file)) {
                    lint.fault(at, "effect \"" + operation["effect"].asString() + "\" has no file");
                }
                // The reader only raises z: a lower "z_order" is ignored.
                if (operation["z_order"].asInt() < z) {
                    lint.fault(at, "\"z_order\" below the running z-order " + std::to_string(z));
                }
                z = operation["z_order"].asInt() + 1;
            } else {
                // An operation without a type reads as an empty string and ends here too.
                lint.fault(at, "type \"" + type + "\" is neither \"command\" nor \"effect\"");
            }
        }
    }
}

// A layer file is an array of layers, each with a "content" and a "policy" object, and an
// "animation" inside the policy. If one of these objects is absent it reads as null, so keys
// reports it as no object and the word checks below it report their words as well.
void lintLayers(Lint& lint, Json::Value const& root) {
    if (!root.isArray() || root.empty()) {
        lint.fault("root", "not a non-empty array");
        return;
    }
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        auto const& entry = root[i];
        std::string const where = "[" + std::to_string(i) + "]";
        // "suffix_name" is the one key of a layer that may be left out, so it is known here but
        // not in the required list below.
        Words const keys = {"type",    "min_level", "max_level",  "check_frustum",
                            "content", "policy",    "suffix_name"};
        lint.keys(entry, where, keys);
        lint.required(entry, where, {"type", "min_level", "max_level", "check_frustum", "content", "policy"});
        lint.word(entry["type"], where + ".type", kLayerType);
        auto const& content = entry["content"];
        // Known and required are the same set: a content object has to give all four keys and
        // nothing else.
        Words const contentKeys = {"reader", "priority", "memory_cache", "disk_cache"};
        lint.keys(content, where + ".content", contentKeys);
        lint.required(content, where + ".content", contentKeys);
        lint.word(content["reader"], where + ".content.reader", kReader);
        lint.word(content["priority"], where + ".content.priority", kPriority);
        auto const& policy = entry["policy"];
        // "range" is accepted but optional, so it does not appear in the required list that
        // follows.
        lint.keys(policy, where + ".policy", {"type", "animation", "keep_max_level", "range"});
        lint.required(policy, where + ".policy", {"type", "animation", "keep_max_level"});
        lint.word(policy["type"], where + ".policy.type", kPolicy);
        auto const& animation = policy["animation"];
        lint.keys(animation, where + ".policy.animation", {"type", "duration", "start_alpha", "end_alpha"});
        // Also catches an absent "type", so the animation's type needs no call to required.
        lint.word(animation["type"], where + ".policy.animation.type", kAnimation);
        // The fade needs its duration and both alphas. Other animations, such as "none", get by
        // with their type alone.
        if (animation["type"].asString() == "fade_in") {
            lint.required(animation, where + ".policy.animation", {"duration", "start_alpha", "end_alpha"});
        }
    }
}

// A panorama terrain's reader knows fewer keys; "min_coord" and "max_coord"
// may stand there but are not read.
void lintPanoramaTerrain(Lint& lint, Json::Value const& root) {
    Words const keys = {"type",
                        "tile_system",
                        "origin",
                        "max_level",
                        "root_size",
                        "root_scale",
                        "visible_tile_resolution",
                        "unvisible_tile_resolution",
                        "base_level"};
    // Copied before the two extra keys go in, because the set without them is what required needs
    // below. Keys of a map terrain, such as "camera_min_level", stay unknown here.
    Words known = keys;
    known.insert({"min_coord", "max_coord"});
    lint.keys(root, "root", known);
    lint.required(root, "root", keys);
}

void lintTerrain(Lint& lint, Json::Value const& root) {
    // An absent key reads 0, not the record's default: every key is given.
    Words const keys = {"type",
                        "tile_system",
                        "origin",
                        "min_coord",
                        "max_coord",
                        "min_level",
                        "max_level",
                        "camera_min_level",
                        "base_level",
                        "root_size",
                        "root_scale",
                        "visible_tile_resolution",
                        "unvisible_tile_resolution"};
    // The same set is used for both calls, so a terrain file holds exactly these thirteen keys.
    lint.keys(root, "root", keys);
    lint.required(root, "root", keys);
}

// The files a panorama view reads: its terrain and technique have readers of
// their own.
Words const kPanoramaFiles = {"terrains/sphere", "techniques/pano"};

// Parses one file, then picks the check by the folder it lies in and hands back a copy of the
// faults; an empty result means that none was found. A new kind of description needs its own
// branch here and, if the cases below are to cover it, one in their dispatch too.
std::vector<std::string> lintFile(fs::path const& file) {
    // generic_string gives forward slashes on every platform; the prefix tests and the lookups in
    // kPanoramaFiles rely on that.
    std::string const relative = fs::relative(file, configDir()).generic_string();
    Lint lint;
    Json::Value root;
    std::string errors;
    // Without a parsed root there is nothing to check, so a file that fails here yields this
    // single fault.
    if (!parseStrict(readText(file), &root, &errors)) {
        lint.fault("parse", errors);
        return lint.faults();
    }
    if (relative.starts_with("effects/")) {
        lintEffect(lint, root);
    } else if (relative.starts_with("techniques/")) {
        // The panorama technique shares this check with the map's; the flag merely makes its
        // top-level clear values required.
        lintTechnique(lint, root, kPanoramaFiles.count(relative) != 0);
    } else if (relative.starts_with("layers/")) {
        lintLayers(lint, root);
    } else if (kPanoramaFiles.count(relative) != 0) {
        // This branch has to stand before the plain "terrains/" one, which would match
        // "terrains/sphere" as well and ask it for the keys of a map terrain. "techniques/pano" is
        // in the set too, but an earlier branch has taken it.
        lintPanoramaTerrain(lint, root);
    } else if (relative.starts_with("terrains/")) {
        lintTerrain(lint, root);
    } else {
        // A description in an unexpected folder is a fault, so a misplaced file cannot pass
        // unchecked.
        lint.fault("file", "no description kind is kept in this folder");
    }
    return lint.faults();
}

TEST(AssetLintTest, EveryDescriptionParsesAndSpeaksOnlyKnownKeysAndWords) {
    // Linting the files found says nothing about files that are gone. The names are therefore
    // checked first: with an empty folder the loop at the end would have nothing to report and
    // would pass.
    auto const files = descriptionFiles();
    // The set a map view is made of.
    std::set<std::string> names;
    for (auto const& file : files) {
        names.insert(fs::relative(file, configDir()).generic_string());
    }
    for (std::string const expected :
         {"terrains/map", "techniques/map", "effects/vector/effect", "effects/building/effect",
          "effects/label/effect", "effects/textured/effect", "effects/route/effect", "effects/sprite/effect",
          "effects/dim_screen/effect", "layers/vector", "layers/building", "layers/label", "layers/raster",
          // A panorama view's set.
          "terrains/sphere", "techniques/pano", "effects/sphere/effect", "layers/pano_preview",
          "layers/pano_tile", "layers/pano_masking"}) {
        // A set holds a name once at most, so the count is 0 or 1. EXPECT lets the test go on and
        // list all the missing names in one run.
        EXPECT_EQ(names.count(expected), 1u) << expected;
    }
    for (auto const& file : files) {
        for (auto const& fault : lintFile(file)) {
            // ADD_FAILURE does not end the test, so all faults of all files are shown together,
            // each with its file in front.
            ADD_FAILURE() << fs::relative(file, configDir()).generic_string() << " " << fault;
        }
    }
}

// The lint finds the faults it exists for, in files written here.
TEST(AssetLintTest, MisspeltWordsKeysAndMissingShadersAreFaults) {
    // Each case is a small description with one fault in focus. It may have others: the terrain
    // case gives just a "type" and so lacks many keys, but it looks for "root_scale" alone.
    struct Case {
        const char* name;
        // Selects the check, as a file's path does in lintFile. Nothing is read from or written to
        // that folder.
        const char* folder;
        // Parsed from memory, but the shader and effect names in it are looked up among the real
        // assets.
        const char* text;
        // A part of the expected "where: what" line, taken from either side of it:
        // ".depth.compare" matches the place, "missing \"cull\"" the message.
        const char* fault;
    } const cases[] = {
        {"capitalised compare word", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "cull": "none",
              "depth": {"write": false, "compare": "Always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         ".depth.compare"},
        {"blend mode add is no word", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero",
                        "mode_rgb": "add"}}])",
         ".blend.mode_rgb"},
        {"missing cull", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "missing \"cull\""},
        {"shader without file", "effects/vector",
         R"([{"type": "pass", "vp": "vector/nothing_vs", "fp": "vector/df_fs", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "names no shader file"},
        {"stencil the other back end reads as not-equal", "effects/dim_screen",
         R"([{"type": "pass", "vp": "dim/dim_rect_vs", "fp": "dim/dim_rect_fs", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "stencil": {"enable": true, "compare": "equal", "ref": 0, "mask": 128, "write": 0,
                          "s_fail": "keep", "z_fail": "keep", "z_pass": "keep"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "compares otherwise than not_equal"},
        {"stencil pass that keeps while writing", "effects/dim_screen",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "stencil": {"enable": true, "compare": "not_equal", "ref": 128, "mask": 128, "write": 128,
                          "s_fail": "keep", "z_fail": "keep", "z_pass": "keep"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         ".stencil.z_pass"},
        {"stencil writing unread bits", "effects/dim_screen",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "stencil": {"enable": true, "compare": "not_equal", "ref": 128, "mask": 128, "write": 255,
                          "s_fail": "keep", "z_fail": "keep", "z_pass": "set"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "writes bits it does not read"},
        {"Metal shader without file", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "metal": "vector/nothing.metal",
              "cull": "none", "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "names no Metal shader file"},
        {"Metal shader outside the effects folder", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "metal": "../effects/vector/df.metal",
              "cull": "none", "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "names no Metal shader file"},
        {"Metal key naming a GLSL file", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "metal": "vector/df_vs.glsl",
              "cull": "none", "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "names no Metal shader file"},
        {"layout outside the preset table", "effects/building",
         R"([{"type": "pass", "vp": "building/building_outline_vs", "fp": "building/building_outline_fs",
              "metal": "building/building_outline.metal", "vertex_preset": "VMOVertex", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         ".vertex_preset"},
        {"primitive word", "effects/building",
         R"([{"type": "pass", "vp": "building/building_outline_vs", "fp": "building/building_outline_fs",
              "metal": "building/building_outline.metal", "primitive": "line", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         ".primitive"},
        {"solid macro the shader does not test", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "fp_solid_define": "SOLID", "cull": "none",
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "no macro the fp shader tests"},
        {"misspelt key", "effects/vector",
         R"([{"type": "pass", "vp": "vector/df_vs", "fp": "vector/df_fs", "cull": "none", "blnd": {},
              "depth": {"write": false, "compare": "always"},
              "blend": {"source": "one", "dest": "zero", "source_alpha": "one", "dest_alpha": "zero"}}])",
         "unknown key \"blnd\""},
        {"bare clear", "techniques",
         R"({"render_pass": [{"render_target": 0, "clear_color": "#000000FF", "clear_depth": 1,
              "clear_stencil": 0, "operations": [{"type": "command", "command": "clear_all_buffer",
              "color": "#000000FF"}]}]})",
         "missing \"depth\""},
        {"z-order that cannot take effect", "techniques",
         R"({"render_pass": [{"render_target": 0, "clear_color": "#000000FF", "clear_depth": 1,
              "clear_stencil": 0, "operations": [
                {"type": "effect", "name": "a", "effect": "vector", "z_order": 200},
                {"type": "effect", "name": "b", "effect": "vector", "z_order": 150}]}]})",
         "below the running z-order"},
        {"terrain without a key", "terrains", R"({"type": "flat"})", "missing \"root_scale\""},
        {"unknown reader", "layers",
         R"([{"type": "w8q", "min_level": 0, "max_level": 20, "check_frustum": true,
              "content": {"reader": "W8q_to_shape", "priority": "high", "memory_cache": true, "disk_cache": true},
              "policy": {"type": "visible_node", "keep_max_level": false, "animation": {"type": "none"}}}])",
         ".content.reader"},
        {"comment", "terrains", "// note\n{}", "parse"},
        {"panorama technique without top-level clears", "techniques/pano",
         R"({"render_pass": [{"render_target": 0, "clear_color": "#000000FF", "clear_depth": 1,
              "clear_stencil": 0, "operations": []}]})",
         "missing \"clear_depth\""},
        {"top-level clear that a render pass contradicts", "techniques",
         R"({"clear_depth": 1.0, "clear_stencil": 0, "render_pass": [{"render_target": 0,
              "clear_color": "#000000FF", "clear_depth": 0.0, "clear_stencil": 0, "operations": []}]})",
         "differs from the top-level \"clear_depth\""},
        {"panorama terrain with a key its reader never reads", "terrains/sphere",
         R"({"type": "panorama_sphere", "tile_system": "panorama_sphere", "origin": [0, 0], "max_level": 2,
             "root_size": 32, "root_scale": 1, "visible_tile_resolution": 512,
             "unvisible_tile_resolution": 2048, "base_level": 0, "camera_min_level": 0})",
         "unknown key \"camera_min_level\""},
        {"panorama terrain without a key", "terrains/sphere", R"({"type": "panorama_sphere"})",
         "missing \"unvisible_tile_resolution\""},
        {"panorama layer with a map policy word misspelt", "layers",
         R"([{"type": "panorama_tile", "min_level": 1, "max_level": 2, "check_frustum": true,
              "content": {"reader": "tile_image_to_panorama_tile_shape", "priority": "normal",
                          "memory_cache": true, "disk_cache": true},
              "policy": {"type": "panorama_mask", "keep_max_level": false, "animation": {"type": "none"}}}])",
         ".policy.type"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Lint for each case, so that a fault of an earlier case cannot satisfy a later
        // one.
        Lint lint;
        Json::Value root;
        std::string errors;
        std::vector<std::string> faults;
        if (!parseStrict(c.text, &root, &errors)) {
            // Same "parse: " form as in lintFile, so the case with a comment in its JSON can
            // expect "parse".
            faults.push_back("parse: " + errors);
        } else {
            std::string const folder = c.folder;
            if (folder.starts_with("effects/")) {
                lintEffect(lint, root);
            } else if (folder.starts_with("techniques")) {
                // The prefix has no slash here, because the folder may be the bare "techniques" as
                // well as "techniques/pano".
                lintTechnique(lint, root, kPanoramaFiles.count(folder) != 0);
            } else if (kPanoramaFiles.count(folder) != 0) {
                // As in lintFile, this comes before the plain terrain check. The cases give the
                // bare "terrains" for a map terrain, which falls through to the last branch.
                lintPanoramaTerrain(lint, root);
            } else if (folder == "layers") {
                lintLayers(lint, root);
            } else {
                lintTerrain(lint, root);
            }
            faults = lint.faults();
        }
        // One matching fault is enough; further faults do not fail the case. A case with no fault
        // at all leaves this false and fails.
        bool found = false;
        for (auto const& fault : faults) {
            found = found || fault.find(c.fault) != std::string::npos;
        }
        EXPECT_TRUE(found) << "expected a fault containing " << c.fault;
    }
}

}  // namespace
