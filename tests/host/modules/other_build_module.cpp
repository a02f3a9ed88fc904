// A module as another build of the program would make it: the loader must
// refuse it before anything of it is used.
struct OtherBuildTable {
  const char* build;
};

extern "C" __attribute__((visibility("default"))) const OtherBuildTable veltanorisk_other_build_module = {
    "0.0 elsewhere"};
