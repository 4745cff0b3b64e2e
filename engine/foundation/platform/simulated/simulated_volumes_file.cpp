/*
 * Turns the JSON volumes file into checked facts and counts scripted eject failures down in it.
 * Reading goes from the raw document through parse, where Reader checks each field and names the
 * file and the field in its failure. A rewrite keeps both forms side by side: the parsed facts
 * find the volume, and the raw document is what gets edited and written back. The two match by
 * position, so parse must keep one volume for each list entry, in the same order.
 */
#include "foundation/platform/simulated/simulated_volumes_file.h"

#include <functional>
#include <optional>

#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace {

// Field checks that name the file and the field in their failure.
class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  // Marked as not returning so that a function may end in a call to it, as readVolumesDocument
  // does in its handlers, without a return value.
  [[noreturn]] void fail(const std::string& problem) const {
    throw RuntimeFailure("Simulated volumes file " + path_ + ": " + problem);
  }

  // The member, or absent when missing or null.
  const JSON* member(const JSON& object, const char* key) const {
    // A null value is folded into a missing one here, so callers see a single kind of absence.
    const JSON* value = object.get(key);
    return value && !value->isNull() ? value : nullptr;
  }

  std::optional<std::string> text(const JSON& object, const char* key,
                                  const std::string& where) const {
    // The accessor passed on picks the accepted type, and the last argument is how the failure
    // describes it.
    return typed(object, key, where, &JSON::string, "a text");
  }
  std::optional<bool> flag(const JSON& object, const char* key, const std::string& where) const {
    return typed(object, key, where, &JSON::boolValue, "true or false");
  }
  std::optional<std::int64_t> whole(const JSON& object, const char* key,
                                    const std::string& where) const {
    return typed(object, key, where, &JSON::intValue, "a whole number");
  }

  const JSON* object(const JSON& parent, const char* key, const std::string& where) const {
    const JSON* value = member(parent, key);
    if (value && !value->isObject()) fail(where + "\"" + key + "\" must be an object");
    return value;
  }

 private:
  // The member's payload when it is of the case get reads, absent when the
  // member is missing or null, else a failure naming what it must be.
  template <typename T>
  std::optional<T> typed(const JSON& object, const char* key, const std::string& where,
                         const T* (JSON::*get)() const, const char* expected) const {
    const JSON* value = member(object, key);
    if (!value) return std::nullopt;
    // The accessor gives null when the value is of another type. For "encrypted": "yes", boolValue
    // gives null and the message ends in "encrypted" must be true or false.
    const T* payload = (value->*get)();
    if (!payload) fail(where + "\"" + key + "\" must be " + expected);
    return *payload;
  }

  // A reference, not a copy: the path must outlive the Reader, which is why readers are made as
  // locals beside it.
  const std::string& path_;
};

SimulatedVolume parseVolume(const Reader& reader, const JSON& entry, std::size_t index) {
  // Ends in a space so that a field name can follow directly, as in "volumes"[1] "encrypted" for
  // the second entry.
  std::string where = "\"volumes\"[" + std::to_string(index) + "] ";
  if (!entry.isObject()) reader.fail(where + "must be an object");
  SimulatedVolume volume;
  VolumeInfo& info = volume.info;
  info.uuid = reader.text(entry, "uuid", where);
  info.name = reader.text(entry, "name", where);
  info.mount = reader.text(entry, "mount", where);
  // A NUL is refused because system calls would take the path as ending there. The checks for
  // absence and emptiness come first, since front() needs a character.
  if (info.mount && (info.mount->empty() || info.mount->front() != '/' ||
                     info.mount->find('\0') != std::string::npos)) {
    reader.fail(where + "\"mount\" must be an absolute path");
  }
  while (info.mount && info.mount->size() > 1 && info.mount->back() == '/') info.mount->pop_back();
  info.device = reader.text(entry, "device", where);
  // Kept optional, unlike the flags below, so that "not reported" stays distinct from false.
  info.internalDisk = reader.flag(entry, "internal", where);
  info.fileVault = reader.flag(entry, "encrypted", where).value_or(false);
  info.locked = reader.flag(entry, "locked", where).value_or(false);
  info.writable = reader.flag(entry, "writable", where).value_or(false);
  if (const JSON* eject = reader.object(entry, "eject", where)) {
    // Extends the prefix, so a bad count reads "volumes"[0] "eject" "failures" must be a whole
    // number.
    std::string inEject = where + "\"eject\" ";
    volume.eject.failures = reader.whole(*eject, "failures", inEject).value_or(0);
    volume.eject.output = reader.text(*eject, "output", inEject).value_or("");
    volume.eject.timeout = reader.flag(*eject, "timeout", inEject).value_or(false);
  }
  return volume;
}

JSON readVolumesDocument(const std::string& path) {
  Reader reader(path);
  try {
    return Settings::readDocument(path);
  } catch (const OSError& error) {
    // System errors and syntax errors both become RuntimeFailure here, so callers have one type to
    // handle for a broken file.
    reader.fail(std::string("cannot be read (") + error.what() + ")");
  } catch (const FormatError& error) {
    reader.fail("is not valid JSON (" + error.message + ")");
  }
}

bool sameUuid(const std::optional<std::string>& volumeUuid, const std::string& uuid) {
  // A volume without a UUID matches nothing, not even an empty uuid.
  return volumeUuid && Text::equal(Text::upper(*volumeUuid), Text::upper(uuid));
}

// Reads and checks the file, then hands the volume entry that matches uuid
// (and the list holding it) to change; writes the file when change says so.
bool rewriteVolume(const std::string& path, const std::string& uuid,
                   const std::function<bool(JSON::Array&, std::size_t)>& change) {
  JSON document = readVolumesDocument(path);
  // Parsing comes before any edit: it proves that "volumes" is a list, which the dereference below
  // relies on, and a file with a wrong field is refused rather than rewritten.
  SimulatedVolumesFile facts = SimulatedVolumesFile::parse(document, path);
  for (std::size_t i = 0; i < facts.volumes.size(); ++i) {
    if (!sameUuid(facts.volumes[i].info.uuid, uuid)) continue;
    // The index found in the facts is used on the raw list. When change answers false the search
    // ends without a write, even if a later entry has the same UUID.
    if (!change(*document.get("volumes")->arrayValue(), i)) return false;
    Settings::atomicWrite(path, document);
    return true;
  }
  return false;
}

}  // namespace

SimulatedVolumesFile SimulatedVolumesFile::read(const std::string& path) {
  return parse(readVolumesDocument(path), path);
}

SimulatedVolumesFile SimulatedVolumesFile::parse(const JSON& document, const std::string& path) {
  Reader reader(path);
  // Comes first because the member lookups below expect an object.
  if (!document.isObject()) reader.fail("must hold a JSON object");
  SimulatedVolumesFile facts;

  if (const JSON* state = reader.object(document, "state", "")) {
    facts.stateInternal = reader.flag(*state, "internal", "\"state\" ").value_or(true);
    facts.stateEncrypted = reader.flag(*state, "encrypted", "\"state\" ").value_or(true);
  }

  // As null counts as missing, "volumes": null is reported as missing and not as a wrong type.
  const JSON* volumes = reader.member(document, "volumes");
  if (!volumes) reader.fail("\"volumes\" is missing");
  if (!volumes->isArray()) reader.fail("\"volumes\" must be a list");
  const JSON::Array& entries = *volumes->arrayValue();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    facts.volumes.push_back(parseVolume(reader, entries[i], i));
  }

  if (const JSON* images = reader.member(document, "attachedImages")) {
    if (!images->isArray()) reader.fail("\"attachedImages\" must be a list of texts");
    for (const JSON& image : *images->arrayValue()) {
      // Inside the list a null is an error, unlike a null field, which counts as left out.
      if (!image.isString()) reader.fail("\"attachedImages\" must be a list of texts");
      facts.attachedImages.push_back(*image.string());
    }
  }

  facts.formerEditionJob = reader.flag(document, "formerEditionJob", "").value_or(false);
  return facts;
}

bool SimulatedVolumesFile::consumeEjectFailure(const std::string& path, const std::string& uuid) {
  return rewriteVolume(path, uuid, [](JSON::Array& volumes, std::size_t index) {
    JSON& volume = volumes[index];
    // A volume with no "eject" block, or none with "failures", has nothing to count down.
    JSON* failures = volume.get("eject") ? volume.get("eject")->get("failures") : nullptr;
    // A null count passes parsing as left out, so the type is tested again before the value is
    // read. At 0 the answer is false and the file stays untouched.
    if (!failures || !failures->isInt() || *failures->intValue() <= 0) return false;
    volume["eject"].set("failures", JSON(*failures->intValue() - 1));
    return true;
  });
}
