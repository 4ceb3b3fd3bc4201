// A stand-in sibling library: tells which copy was loaded.
extern "C" __attribute__((visibility("default"))) int ZvSiblingWhere() { return ZV_SIBLING_WHERE; }
