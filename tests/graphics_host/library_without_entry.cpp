// A shared object that loads but is no graphics library of ours: another
// program's file under the library's name, or a build cut short.
extern "C" int zf_not_the_graphics_library() { return 0; }
