/*
 * Decides whether CAT and PTT can share one link and opens what is needed. Both option texts are
 * parsed into a PttSpec and compared; on a match the PTT is opened and told to read the rig too,
 * otherwise a CAT link of its own is opened for the kind named. CatSharesPtt makes the same
 * comparison without opening anything, so a caller can settle its order of opening first.
 */
#include "platform/host/lines/ptt/cat_factory.h"

#include <cassert>

#include "platform/host/lines/hamlib/hamlib_module.h"
#include "platform/host/lines/ptt/ptt_rigctld.h"

namespace platform::host {

namespace {

// A rig's CAT alone, from the hamlib module.
std::unique_ptr<Cat> OpenRigCat(int model, const std::string& device, std::string& error) {
  const HamlibModule* module = LoadHamlibModule(error);
  return module ? module->openCat(model, device, error) : nullptr;
}

bool SameRig(const PttSpec& a, const PttSpec& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == PttSpec::Kind::kRigctld) return a.host == b.host && a.port == b.port;
  // Two specs of kind none or serial agree in kind but still give false, since neither names a
  // rig.
  return a.kind == PttSpec::Kind::kHamlib && a.model == b.model && a.device == b.device;
}

}  // namespace

bool ParseCatSpec(const std::string& text, PttSpec& out, std::string& error) {
  if (ParseRigSpec(text, "--cat", out, error)) return true;
  if (error.empty()) error = "--cat takes rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not '" + text + "'";
  return false;
}

namespace {

// The PTT's text read into ptt, when it names the rig cat reads.
bool PttOfTheSameRig(const PttSpec& cat, const std::string& pttSpec, PttSpec& ptt) {
  // Kept local: a malformed --ptt text merely counts as another rig here.
  std::string error;
  return ParsePttSpec(pttSpec, ptt, error) && SameRig(cat, ptt);
}

}  // namespace

bool CatSharesPtt(const std::string& catSpec, const std::string& pttSpec) {
  PttSpec cat, ptt;
  std::string error;
  return ParseCatSpec(catSpec, cat, error) && PttOfTheSameRig(cat, pttSpec, ptt);
}

bool OpenCat(const std::string& catSpec, const std::string& pttSpec, CatLink& out, std::string& error) {
  out = CatLink{};
  if (catSpec.empty()) return true;
  PttSpec cat, ptt;
  if (!ParseCatSpec(catSpec, cat, error)) return false;
  if (PttOfTheSameRig(cat, pttSpec, ptt)) {
    std::shared_ptr<Ptt> link = OpenPtt(ptt, pttSpec, error);
    if (!link) return false;
    // A PTT of the rig kinds always reads its rig too.
    Cat* reads = link->AlsoCat();
    assert(reads != nullptr);
    out.ptt = link;
    // The aliasing constructor shares link's count while pointing at its Cat, so the object has
    // one count and is deleted once.
    out.cat = std::shared_ptr<Cat>(link, reads);  // lives as long as the PTT
    return true;
  }
  if (cat.kind == PttSpec::Kind::kRigctld) {
    out.cat = RigctldPtt::OpenCat(cat.host, cat.port, error);
  } else {
    out.cat = OpenRigCat(cat.model, cat.device, error);
  }
  // The rigctld opener already names the option in its text, so the prefix is added only where it
  // is absent.
  if (!out.cat && error.find("--cat") == std::string::npos) error = "--cat " + catSpec + ": " + error;
  return out.cat != nullptr;
}

}  // namespace platform::host
