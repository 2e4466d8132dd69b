// What the thread sanitizer leaves alone in a program with the Qt user
// interface. Compiled into every program that links the GUI library (the
// program itself and each GUI test), not into the library: a static library
// member is linked only when something calls into it, and nothing calls this.
//
// The distribution's Qt and GLib are not built with the sanitizer, so their
// own locks (futexes) are invisible and every hand-over inside them looks
// like a race (the raster painter's pooled threads, for one). On X11 the
// same goes for the xcb plugin and libxcb (the plugin's reader thread hands
// each event over to the UI thread), and libX11's handling of its own
// locks is reported as misused mutexes. Their internals are not ours to
// check; our own code stays fully watched.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libQt6DBus.so.6\n"
         "called_from_lib:libQt6Test.so.6\n"
         "called_from_lib:libQt6XcbQpa.so.6\n"
         "called_from_lib:libxcb.so.1\n"
         "mutex:libX11.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libfontconfig.so.1\n";
}
#endif
