// The runtime warns once per page that the main thread blocks when it waits for another
// thread. The viewer's frame is drawn by the page's thread together with the drawing
// threads, which it waits for at the end of each frame by design (their workers are
// started while the module loads, never during a frame), so the warning is only noise on
// the console: this replaces the check with one that says nothing.
mergeInto(LibraryManager.library, {
  emscripten_check_blocking_allowed: function() {},
});
