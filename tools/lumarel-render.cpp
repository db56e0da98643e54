// lumarel-render: renders views of a light field file to PNG images without a window,
// exactly as the viewer draws them.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "image/image_read.h"
#include "image/png_write.h"
#include "lf/camera_path.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/filter.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "lf/output_file.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compare.h"
#include "tools/common/file_check.h"
#include "tools/common/headless_view.h"
#include "tools/common/progress.h"
#include "tools/common/scale_bar.h"
#include "tools/common/view_sequence.h"
#include "tools/video/animation_write.h"

namespace {

// Bounds each side of --size and, in checkSequence, each side of the finished quilt, so a quilt of
// small tiles is held to the same limit as one large frame.
constexpr int LF_MAX_RENDER_SIDE = 16384; // largest frame side in pixels
// Shared cap for the views of --orbit, the views of --camera-path and the number of tiles in a
// quilt.
constexpr int LF_MAX_ORBIT_VIEWS = 3600;
// benchmark() keeps one double per frame in order to sort them, so this cap also bounds that
// buffer: a million frames take 8 MB.
constexpr int LF_MAX_BENCH_FRAMES = 1000000;
constexpr int LF_MAX_SWEEP_VIEWS = 1000;

// "dir/field.lif", "dir/field.lif.gz" and "dir/field.lif.zst" -> "dir/field.png".
std::string defaultOutput(std::string input) {
  // Removes the last extension of p, or does so only when it equals `only`. A dot before the last
  // slash belongs to a directory: "runs.v2/field" has no extension and stays whole, giving
  // "runs.v2/field.png".
  auto stripExtension = [](std::string &p, const char *only) {
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return;
    if (only && p.compare(dot, std::string::npos, only) != 0)
      return;
    p.erase(dot);
  };
  // The order matters. The compression suffix goes first, then whatever extension is left:
  // "a.lif.gz" becomes "a.lif", the .zst step leaves it alone, and the last step gives "a". With
  // the general step first, "a.lif.gz" would end up as "a.lif.png".
  stripExtension(input, ".gz");
  stripExtension(input, ".zst");
  stripExtension(input, nullptr);
  return input + ".png";
}

bool writeRaw(const std::string &path, const std::vector<uint8_t> &frame) {
  if (path == "-") {
    bool ok = std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size();
    // The flush stands to the left of && so that it runs even after a short write. It is also
    // needed for the verdict: stdout is buffered, so a full disk or closed pipe may show up only
    // here, after fwrite has reported every byte as taken.
    ok = std::fflush(stdout) == 0 && ok;
    // errno can still be 0 when the stream reports a failure; EIO then keeps the message from
    // reading as success.
    if (!ok)
      cliError("standard output: %s", std::strerror(errno ? errno : EIO));
    return ok;
  }
  char error[1024];
  if (!lfWriteWholeFile(path.c_str(), frame.data(), frame.size(), error, sizeof error)) {
    cliError("%s", error);
    return false;
  }
  return true;
}

// Draws one view; a failure of the draw batch is reported in one line naming the file.
bool render(const HeadlessView &view, const std::string &input, std::vector<uint8_t> *frame) {
  // This has to be a named local: its scope must cover the draw below, and an unnamed temporary
  // would be destroyed at the end of its own statement.
  const LFQuietErrors quiet;
  // Clears any reason left by an earlier call, so the text printed below belongs to this draw.
  lfClearFailureReason();
  if (headlessRender(view, frame) == 0)
    return true;
  cliError("%s: cannot draw the view: %s", input.c_str(), lfFailureReason());
  return false;
}

// "X,Y": two integers.
bool parsePixel(const std::string &text, int *x, int *y) {
  char end;
  // The trailing %c is there to catch leftovers. "12,34" converts two items and passes; "12,34x"
  // and "12,34 " convert three and fail; "12" converts one and fails. x and y may already have
  // been written when the result is false.
  return std::sscanf(text.c_str(), "%d,%d%c", x, y, &end) == 2;
}

// "U,V": two finite numbers.
bool parsePosition(const std::string &text, double *u, double *v) {
  char end;
  // Uses the same trailing %c test as parsePixel. The finiteness tests are needed because %lf also
  // accepts "nan" and "inf", and a NaN would slip through the range comparisons in gridCamera,
  // where every comparison with it is false.
  return std::sscanf(text.c_str(), "%lf,%lf%c", u, v, &end) == 2 && std::isfinite(*u) &&
         std::isfinite(*v);
}

// The text of --bench's line that names how the view is drawn.
std::string drawing(const HeadlessView &view, const std::string &filter, const std::string &shape) {
  // Without focus the view is described by its filter alone; otherwise by focus, aperture and
  // shape. The depth map is tested before depth correction, so a view with both set is labelled
  // "depth map".
  if (!lfViewUsesFocus(&view))
    return "filter " + filter;
  char text[96];
  std::snprintf(text, sizeof text, "focus %g, aperture %g %s%s", view.focus, view.aperture,
                shape.c_str(),
                view.depth_view      ? ", depth map"
                : view.depth_correct ? ", depth-corrected"
                                     : "");
  return text;
}

// Draws `frames` frames of the view after one warm-up and prints one line: frames,
// size, filter (or focus and aperture), median milliseconds per frame, frames and
// megapixels per second.
int benchmark(const HeadlessView &view, const std::string &input, const std::string &filter,
              int frames) {
  // The same buffer serves the warm-up and the timed frames, so its first allocation falls outside
  // the measurements.
  std::vector<uint8_t> frame;
  if (!render(view, input, &frame))
    return 1;
  // frames must be at least 1: with an empty list the median below would index before the start.
  // run() calls this only when bench_frames is above 0.
  std::vector<double> ms(static_cast<size_t>(frames));
  for (double &t : ms) {
    const auto start = std::chrono::steady_clock::now();
    if (!render(view, input, &frame))
      return 1;
    t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  // An odd count takes the middle time, an even count the mean of the two middle ones. Times of 4,
  // 5, 6 and 9 ms give 5.5 ms, hence 181.8 frames/s; at 1000x500 pixels that is 90.9 Mpx/s. The
  // median keeps a few stalled frames from shifting the result as a mean would.
  const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  // A clock too coarse to see the draw can yield a median of 0; the rates are then printed as 0
  // rather than infinity.
  const double fps = median > 0 ? 1000.0 / median : 0.0;
  const double mpx = fps * double(view.width) * double(view.height) / 1e6;
  std::printf("frames %d, size %dx%d, %s, median %.3f ms/frame, %.1f frames/s, %.1f "
              "Mpx/s\n",
              frames, view.width, view.height, filter.c_str(), median, fps, mpx);
  return 0;
}

// Prints the PSNR and the largest error of the frame against a reference image of the
// same size.
int compareWith(const std::string &reference, const std::vector<uint8_t> &rgb, int width,
                int height) {
  Image ref;
  std::string error;
  if (!imageRead(reference, &ref, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  if (ref.width != width || ref.height != height) {
    cliError("%s: the image is %dx%d, the view %dx%d", reference.c_str(), ref.width, ref.height,
             width, height);
    return 1;
  }
  double squared = 0;
  int largest = 0;
  for (size_t i = 0; i < rgb.size(); i++) {
    // Works per colour byte, not per pixel. Differences of 3 and -4 add 9 and 16 to the squared
    // sum, and the largest error is 4.
    const int d = std::abs(int(rgb[i]) - int(ref.rgb[i]));
    squared += double(d) * d;
    largest = std::max(largest, d);
  }
  FieldDifference diff;
  diff.bytes = int64_t(rgb.size());
  diff.squared_error = squared;
  std::printf("PSNR against %s: %s, largest error %d\n", reference.c_str(),
              psnrText(diff.psnr()).c_str(), largest);
  // The exit status tells whether the comparison could be made, not how close the images are; a
  // poor PSNR still returns 0. A script has to read the printed figures.
  return 0;
}

// ---------------------------------------------------------------------------
// The command line as given.

struct RenderOptions {
  std::string input, output, raw, reference;
  // Kept as text because the command line shows and validates them as text; checkView turns them
  // into numbers. They are empty here until addOptions fills in the starting camera and frame
  // size.
  std::string size, eye, center;
  std::string filter = LF_FILTER_NAMES[LF_FILTER_UVST];
  double fov = 0;
  bool plane_view = false;
  int orbit = 0;
  double focus = 0, aperture = 0;
  std::string shape = "disc", autofocus, grid_view;
  // A separate flag is needed because 0 is a valid disparity, so the value alone cannot show
  // whether the option was given.
  bool focus_by_disparity = false;
  double focus_disparity = 0;
  // main sets these after parsing. The strings and fov hold defaults, so their values cannot tell
  // an explicit option from an absent one.
  bool size_given = false, camera_given = false; // --size; --eye, --center or --fov
  // Empty, or the three values N, FROM and TO in that order; N arrives as a double and is checked
  // to be whole in checkFocusChoice.
  std::vector<double> sweep;
  bool depth_correct = false, depth_map = false, no_scale_bar = false;
  std::string depth_range;
  int bench_frames = 0;
  double arc = 0; // 0: not given
  std::string animation, camera_path, quilt;
  int fps = 0, path_views = 0; // 0: not given
};

// Sequences of views: arcs, paths over the camera plane, animations and quilts.
void addSequenceOptions(CLI::App &app, RenderOptions &o) {
  app.add_option("--arc", o.arc,
                 "With --orbit: turn through DEG degrees, from DEG/2 to the left of the eye to "
                 "DEG/2 to its right (default 360: the whole circle). With --quilt: the camera "
                 "track spans DEG degrees as seen from the centre (default 40)")
      ->check(cliRealRange(0.0, 360.0, true, false, "degrees"));
  app.add_option("--camera-path", o.camera_path,
                 "Render --views views with the eye moving over the camera plane (the first "
                 "slab's UV plane, where a camera grid's cameras lie): a circle or a raster, "
                 "looking the same way, sheared to keep the plane through the centre in place")
      ->check(cliOneOf({"circle", "raster"}));
  // The range starts at 1, which leaves 0 free to mean that the option is absent; checkSequence
  // then supplies 48. --fps works the same way with 24.
  app.add_option("--views", o.path_views, "Views of --camera-path (default 48)")
      ->check(cliIntRange(1, LF_MAX_ORBIT_VIEWS, "views"));
  app.add_option("--animation", o.animation,
                 "Write the views of --orbit, --focus-sweep or --camera-path as one animation, "
                 "GIF, WebP, MP4 or WebM by the file's extension, instead of numbered PNG files");
  app.add_option("--fps", o.fps, "Frames a second of --animation (default 24)")
      ->check(cliIntRange(1, 120, "frames a second"));
  app.add_option("--quilt", o.quilt,
                 "Write the views of a horizontal camera track (--arc) as one image of COLSxROWS "
                 "tiles of --size each, as light-field displays take it: the leftmost view at "
                 "the bottom left, left to right, rows upwards (default name "
                 "FILE_qsCOLSxROWSaASPECT.png)")
      ->type_name("COLSxROWS");
}

void addOptions(CLI::App &app, RenderOptions &o) {
  // The defaults must be in o before the options are registered: capture_default_str takes the
  // text of the bound variable at the moment it is called, so setting them later would leave the
  // help text showing empty or zero values. The options bind to o by reference, so o has to stay
  // alive and in place until parsing is done.
  const HeadlessView start; // the viewer's starting camera and the tools' frame size
  o.size = std::to_string(start.width) + "x" + std::to_string(start.height);
  o.eye = cliVectorText(start.eye), o.center = cliVectorText(start.center);
  o.fov = start.fov;
  app.add_option("FILE", o.input, "Light field to render (.lif, .lif.gz or .lif.zst)")->required();
  app.add_option("-o,--output", o.output,
                 "PNG file to write, - for standard output (default: FILE with .png)");
  app.add_option("--eye", o.eye, "Observer position X,Y,Z")
      ->check(cliVectorValidator())
      ->capture_default_str();
  app.add_option("--center", o.center, "Point looked at X,Y,Z")
      ->check(cliVectorValidator())
      ->capture_default_str();
  app.add_option("--fov", o.fov, "Field of view in degrees")
      ->check(cliRealRange(0.0, 180.0, true, true, "degrees"))
      ->capture_default_str();
  app.add_option("--size", o.size, "Frame size WxH in pixels")
      ->check(cliSizeValidator(LF_MAX_RENDER_SIDE))
      ->capture_default_str();
  app.add_option("--filter", o.filter, "Interpolation: none, uv, st or uvst")
      ->check(cliOneOf(
          std::vector<std::string>(std::begin(LF_FILTER_NAMES), std::end(LF_FILTER_NAMES))))
      ->capture_default_str();
  app.add_flag("--plane-view", o.plane_view,
               "Tint vector-quantised slabs as the viewer's plane view");
  app.add_option("--raw", o.raw,
                 "Also write the frame buffer as presented: WxH pixels of 4 bytes, bottom row "
                 "first");
  app.add_option("--orbit", o.orbit,
                 "Render N views on the horizontal circle around the centre through the eye, "
                 "to NAME-000.png ...")
      ->check(cliIntRange(1, LF_MAX_ORBIT_VIEWS, "views"));
  addSequenceOptions(app, o);
  app.add_option("--focus", o.focus,
                 "Focus distance in front of the eye (0: each slab's ST plane, as the viewer)")
      ->check(cliReal())
      ->capture_default_str();
  app.add_option("--focus-disparity", o.focus_disparity,
                 "Focus on the plane of disparity D: pixels (ST samples) per camera (UV) step, "
                 "positive nearer than the ST plane, as light-field depth benchmarks count it")
      ->each([&o](const std::string &) { o.focus_by_disparity = true; });
  app.add_option("--grid-view", o.grid_view,
                 "Render the view of the camera at column U, row V of the first slab's camera "
                 "grid (UV sample steps; fractions lie between cameras) in the slab's own ST "
                 "pixel grid (--size defaults to it): at a camera, its photograph");
  app.add_option("--aperture", o.aperture, "Aperture radius in UV sample steps (0: pinhole)")
      ->check(cliReal())
      ->capture_default_str();
  app.add_option("--aperture-shape", o.shape, "Aperture profile: disc or gauss")
      ->check(cliOneOf({"disc", "gauss"}))
      ->capture_default_str();
  app.add_option("--autofocus", o.autofocus,
                 "Focus where the rays agree best at pixel X,Y of the frame (from the top "
                 "left), print the distance chosen and render with it");
  app.add_option("--focus-sweep", o.sweep,
                 "Render N views focused from distance FROM to TO (even steps in 1/distance), "
                 "to NAME-000.png ...")
      ->expected(3)
      ->check(cliReal())
      ->type_name("N FROM TO");
  app.add_flag("--depth-correct", o.depth_correct,
               "Draw the slabs that hold depth depth-corrected (lumarel-depth adds depth)");
  app.add_flag("--depth-map", o.depth_map,
               "Write the view's disparity in false colour (viridis, yellow the nearest) with a "
               "scale bar instead of its colours");
  app.add_flag("--no-scale-bar", o.no_scale_bar,
               "With --depth-map: the view alone, as the viewer shows it, without the scale bar");
  app.add_option("--depth-range", o.depth_range,
                 "The disparities LO,HI of the depth map's ends (default: the field's range)");
  app.add_option("--bench", o.bench_frames,
                 "Draw N frames after one warm-up and print the median time per frame, frames "
                 "and megapixels per second (no image is written)")
      ->check(cliIntRange(1, LF_MAX_BENCH_FRAMES, "frames"));
  app.add_option("--reference", o.reference,
                 "Compare the view with this PNG or JPEG image of the same size (such as "
                 "lumarel-make view's ray-cast truth): print the PSNR and the largest error");
}

// ---------------------------------------------------------------------------
// What the command line asks for, checked.

struct RenderJob {
  // The checked view. It can still change after the field is loaded: gridCamera may set its size
  // and autofocus its focus, so writeViews copies it into the sequence again just before drawing.
  HeadlessView view;
  bool grid_size = false; // a grid view in its slab's ST pixel grid: the size comes from it
  std::string input, output, raw, reference;
  std::string filter, shape, autofocus; // as given, for the messages
  int orbit = 0;                        // views of an orbit; 0: none
  int sweep_views = 0;                  // views of a focus sweep; 0: none
  double sweep_from = 0, sweep_to = 0;
  // Counted from the top left of the frame; -1 until checkFocusChoice has parsed a pixel.
  int focus_x = -1, focus_y = -1; // the pixel of --autofocus
  int bench_frames = 0;
  ViewSequence sequence; // the views to draw (the single view when none is asked for)
  // checkOutputs also copies this name into output, so the test for a writable path covers it.
  std::string animation; // the file the views go to as frames; "": PNG files
  int fps = 24;
  bool quilt = false;    // the views go into one quilt image (job.output)
  bool scale_bar = true; // beside a depth map
};

// The view's camera, filter, focus, aperture and depth options. Returns -1, or the exit
// status after a report.
int checkView(const RenderOptions &o, HeadlessView *view) {
  // These results are not tested: the texts either passed the validators attached to their options
  // or are the defaults that addOptions wrote in the same form.
  cliParseVector(o.eye, view->eye);
  cliParseVector(o.center, view->center);
  cliParseSize(o.size, &view->width, &view->height);
  view->fov = o.fov;
  view->plane_view = o.plane_view;
  view->filter = lfFilterInterpValue(lfFilterNamed(o.filter.c_str()));
  // A grid view takes its camera from the slab, so the check of eye against centre applies only to
  // the other branch. Whether U,V lies inside the grid cannot be told before the field is loaded;
  // gridCamera does that.
  if (!o.grid_view.empty()) {
    view->camera = LF_CAMERA_GRID;
    if (!parsePosition(o.grid_view, &view->grid_u, &view->grid_v))
      return cliUsageError("--grid-view: %s is not a camera position U,V (two numbers)",
                           o.grid_view.c_str());
    if (o.camera_given || o.orbit > 0)
      return cliUsageError("--grid-view places the camera on the slab's grid: not with --eye, "
                           "--center, --fov or --orbit");
  } else if (const std::string problem = cliCameraProblem(view->eye, view->center);
             !problem.empty()) {
    return cliUsageError("%s", problem.c_str());
  }
  if (o.focus_by_disparity) {
    // --focus-disparity has no range check on its option, so infinities and NaN are turned away
    // here.
    if (!std::isfinite(o.focus_disparity))
      return cliUsageError("--focus-disparity: %g is not a number of pixels", o.focus_disparity);
    // 0 is also the default of --focus, so an explicit "--focus 0" beside a disparity passes; only
    // a distance other than 0 conflicts.
    if (o.focus != 0)
      return cliUsageError("--focus-disparity chooses the focus: give it or --focus, not both");
    view->focus_by_disparity = true;
    view->focus_disparity = o.focus_disparity;
  }
  if (!lfFocusInRange(o.focus))
    return cliUsageError("--focus: %g is not 0 (each slab's ST plane) or a distance from %g to %g",
                         o.focus, LF_MIN_FOCUS, LF_MAX_FOCUS);
  if (!lfApertureInRange(o.aperture))
    return cliUsageError("--aperture: %g is not a radius from 0 to %g UV sample steps", o.aperture,
                         LF_MAX_APERTURE);
  view->focus = o.focus;
  view->aperture = o.aperture;
  view->depth_correct = o.depth_correct;
  view->depth_view = o.depth_map;
  // One message covers two mistakes: a range without --depth-map, and a text that does not parse.
  // Parsing is tried only when the map was asked for; otherwise depth_lo and depth_hi keep their
  // initial values.
  if (!o.depth_range.empty() &&
      (!o.depth_map || !cliParseRange(o.depth_range, &view->depth_lo, &view->depth_hi)))
    return cliUsageError("--depth-range: %s is not LO,HI with LO below HI (with --depth-map)",
                         o.depth_range.c_str());
  // The option's validator admits only "disc" and "gauss", so whatever is not "gauss" is the disc.
  view->aperture_shape = o.shape == "gauss" ? LF_APERTURE_GAUSS : LF_APERTURE_DISC;
  // Exit statuses are 0 or more, so -1 can mean "carry on"; the callers test for status >= 0. The
  // other check functions and the steps of run() follow the same convention.
  return -1;
}

// --autofocus and --focus-sweep, which choose the focus themselves.
int checkFocusChoice(const RenderOptions &o, RenderJob *job) {
  const HeadlessView &view = job->view;
  if (!o.autofocus.empty()) {
    // parsePixel has to come first: the comparisons after it read the coordinates it stores, and
    // || skips them when parsing fails. In a frame 640 wide X may be 0 to 639.
    if (!parsePixel(o.autofocus, &job->focus_x, &job->focus_y) || job->focus_x < 0 ||
        job->focus_y < 0 || job->focus_x >= view.width || job->focus_y >= view.height)
      return cliUsageError(
          "--autofocus: %s is not a pixel X,Y of the %dx%d frame (X 0 to %d, Y 0 to %d)",
          o.autofocus.c_str(), view.width, view.height, view.width - 1, view.height - 1);
    if (o.focus != 0 || o.focus_by_disparity)
      return cliUsageError("--autofocus chooses the focus: give it or %s, not both",
                           o.focus != 0 ? "--focus" : "--focus-disparity");
  }
  if (o.sweep.empty())
    return -1;
  const double n = o.sweep[0]; // checked before it becomes an int
  // Written as a negated "in range" test so that NaN, which fails every comparison, is refused as
  // well. 2.5 fails the floor test, 0 and 1001 the bounds. Converting an out-of-range double to
  // int would be undefined, hence the order.
  if (!(n >= 1 && n <= LF_MAX_SWEEP_VIEWS && n == std::floor(n)))
    return cliUsageError("--focus-sweep: N %g is not a whole number from 1 to %d", n,
                         LF_MAX_SWEEP_VIEWS);
  job->sweep_views = int(n);
  // k is the index into the sweep: 1 is FROM, 2 is TO. The two are not compared with each other,
  // so a sweep may run from far to near.
  for (int k = 1; k <= 2; k++)
    if (!(o.sweep[size_t(k)] >= LF_MIN_FOCUS && o.sweep[size_t(k)] <= LF_MAX_FOCUS))
      return cliUsageError("--focus-sweep: %s %g is not a distance from %g to %g",
                           k == 1 ? "FROM" : "TO", o.sweep[size_t(k)], LF_MIN_FOCUS, LF_MAX_FOCUS);
  if (o.focus != 0 || o.focus_by_disparity || !o.autofocus.empty() || o.orbit > 0)
    return cliUsageError("--focus-sweep sets the focus of every view: not with --focus, "
                         "--autofocus or --orbit (nor --focus-disparity)");
  job->sweep_from = o.sweep[1], job->sweep_to = o.sweep[2];
  return -1;
}

// The sequence of views: --orbit (with --arc), --focus-sweep, --camera-path (with --views),
// --quilt, one at most; and --animation with --fps.
int checkSequence(const RenderOptions &o, RenderJob *job) {
  ViewSequence &seq = job->sequence;
  seq.view = job->view;
  // Each term counts as 0 or 1. sweep_views is set by checkFocusChoice, which therefore has to run
  // before this function.
  const int kinds =
      (o.orbit > 0) + (job->sweep_views > 0) + !o.camera_path.empty() + !o.quilt.empty();
  if (kinds > 1)
    return cliUsageError("give one of --orbit, --focus-sweep, --camera-path and --quilt");
  // An arc of 0 means that none was given. The default depends on the kind of sequence, 360
  // degrees for an orbit and 40 for a quilt, so it is filled in below and not on the option.
  if (o.arc > 0 && o.orbit == 0 && o.quilt.empty())
    return cliUsageError("--arc is the turn of --orbit or the track of --quilt: give one of them");
  if (o.path_views > 0 && o.camera_path.empty())
    return cliUsageError("--views counts the views of --camera-path: give it too");
  if (o.orbit > 0) {
    seq.kind = SequenceKind::Orbit, seq.views = o.orbit;
    seq.arc = o.arc > 0 ? o.arc : 360;
  } else if (job->sweep_views > 0) {
    seq.kind = SequenceKind::FocusSweep, seq.views = job->sweep_views;
    seq.focus_from = job->sweep_from, seq.focus_to = job->sweep_to;
  } else if (!o.camera_path.empty()) {
    seq.kind = SequenceKind::CameraPath, seq.views = o.path_views > 0 ? o.path_views : 48;
    seq.path = o.camera_path == "raster" ? LF_CAMERA_PATH_RASTER : LF_CAMERA_PATH_CIRCLE;
  } else if (!o.quilt.empty()) {
    seq.kind = SequenceKind::Quilt;
    if (!cliParseSize(o.quilt, &seq.quilt_cols, &seq.quilt_rows) ||
        int64_t(seq.quilt_cols) * seq.quilt_rows > LF_MAX_ORBIT_VIEWS)
      return cliUsageError("--quilt: %s is not COLSxROWS tiles (such as 9x5), at most %d views",
                           o.quilt.c_str(), LF_MAX_ORBIT_VIEWS);
    seq.views = seq.quilt_cols * seq.quilt_rows;
    seq.arc = o.arc > 0 ? o.arc : 40;
    // The option itself admits up to 360 degrees for the sake of --orbit; a quilt's narrower limit
    // can only be applied once the kind is known.
    if (seq.arc >= 180)
      return cliUsageError("--arc: %s is out of range: a quilt's track spans above 0 and below "
                           "180 degrees",
                           cliNumber(seq.arc).c_str());
    // Tests the finished image, not the tile: 9 columns of 2000 pixels make 18000, above the 16384
    // allowed. 64-bit products avoid overflow here too.
    if (int64_t(seq.quilt_cols) * job->view.width > LF_MAX_RENDER_SIDE ||
        int64_t(seq.quilt_rows) * job->view.height > LF_MAX_RENDER_SIDE)
      return cliUsageError("--quilt %s of %dx%d tiles would be more than %d pixels a side",
                           o.quilt.c_str(), job->view.width, job->view.height, LF_MAX_RENDER_SIDE);
    job->quilt = true;
    // Must be settled before checkOutputs runs, which would otherwise fill an empty output with
    // the plain FILE.png name.
    if (job->output.empty())
      job->output = quiltDefaultName(job->input, seq.quilt_cols, seq.quilt_rows, job->view.width,
                                     job->view.height);
  }
  if (o.fps > 0 && o.animation.empty())
    return cliUsageError("--fps is the frame rate of --animation: give it too");
  if (o.animation.empty())
    return -1;
  AnimationFormat format;
  if (!animationFormatFor(o.animation, &format))
    return cliUsageError("--animation: %s is not a file name ending in %s", o.animation.c_str(),
                         animationExtensions());
  if (seq.kind == SequenceKind::Single || seq.kind == SequenceKind::Quilt)
    return cliUsageError("--animation needs views to animate: --orbit N, --focus-sweep N FROM TO "
                         "or --camera-path");
  // Looks at the options as given, since checkOutputs later puts the animation's name into
  // job->output.
  if (!o.output.empty() || !o.raw.empty())
    return cliUsageError("--animation writes the views into %s: not with -o or --raw",
                         o.animation.c_str());
  job->animation = o.animation;
  job->fps = o.fps > 0 ? o.fps : 24;
  return -1;
}

// The files the views go to, and that they can be written.
int checkOutputs(RenderJob *job) {
  // Names are resolved first, so that the tests below see the file really to be written: the one
  // given by -o, the quilt's name, the animation or the default from the input.
  if (job->output.empty())
    job->output = defaultOutput(job->input);
  if (!job->animation.empty())
    job->output = job->animation;
  if ((job->quilt || !job->animation.empty()) && (!job->raw.empty() || !job->reference.empty()))
    return cliUsageError("--quilt and --animation write one file of many views: not with --raw "
                         "or --reference");
  if (job->sequence.kind == SequenceKind::CameraPath && job->output == "-")
    return cliUsageError("--camera-path writes numbered files: give -o a file name, not -");
  const bool to_stdout = job->output == "-" || job->raw == "-";
  // Image bytes are not meant for a terminal, so this is refused before the field is loaded.
  if (cliStdoutIsTerminal(job->output, "a PNG image") ||
      cliStdoutIsTerminal(job->raw, "a raw frame"))
    return LF_EXIT_USAGE;
  if (job->orbit > 0 && to_stdout)
    return cliUsageError("--orbit writes numbered files: give -o (and --raw) a file name, not -");
  if (job->sweep_views > 0 && to_stdout)
    return cliUsageError(
        "--focus-sweep writes numbered files: give -o (and --raw) a file name, not -");
  if (!job->reference.empty() &&
      (job->orbit > 0 || job->sweep_views > 0 || job->bench_frames > 0 || job->output == "-"))
    return cliUsageError("--reference compares one view written to a file: not with --orbit, "
                         "--focus-sweep, --bench or -o -");
  // Checked before loading and drawing, so that a path that cannot be written is reported at once
  // and not after a long render. A benchmark writes no image, and "-" is not a file, so both are
  // skipped.
  for (const std::string &path : {job->output, job->raw}) {
    if (job->bench_frames > 0 || path.empty() || path == "-")
      continue;
    if (const std::string problem = writeProblem(path); !problem.empty()) {
      cliError("%s: cannot write: %s", path.c_str(), problem.c_str());
      return 1;
    }
  }
  return -1;
}

// Returns -1 with *job ready to run, or the exit status after a report.
int validate(const RenderOptions &o, RenderJob *job) {
  job->input = o.input, job->output = o.output, job->raw = o.raw, job->reference = o.reference;
  job->filter = o.filter, job->shape = o.shape, job->autofocus = o.autofocus;
  job->orbit = o.orbit;
  job->bench_frames = o.bench_frames;
  if (o.no_scale_bar && !o.depth_map)
    return cliUsageError("--no-scale-bar leaves the scale bar off --depth-map: give it too");
  job->scale_bar = !o.no_scale_bar;
  // Only an explicit --size keeps a grid view from taking the slab's own resolution; the default
  // size in o.size does not count.
  job->grid_size = !o.grid_view.empty() && !o.size_given;
  // The order of the four checks matters: the focus check reads the frame size from the view, the
  // sequence check copies the view and reads sweep_views, and the output check needs the quilt and
  // animation choices.
  if (int status = checkView(o, &job->view); status >= 0)
    return status;
  if (int status = checkFocusChoice(o, job); status >= 0)
    return status;
  if (int status = checkSequence(o, job); status >= 0)
    return status;
  return checkOutputs(job);
}

// ---------------------------------------------------------------------------
// Drawing the views.

// The disparities the depth map's scale bar spans, from --depth-range or the field, and
// the reports of a field without depth. Returns -1, or the exit status after a report.
int depthScale(const RenderJob &job, double *lo, double *hi) {
  const HeadlessView &view = job.view;
  *lo = view.depth_lo, *hi = view.depth_hi;
  // The field is asked for its range only when depth is in use. depth_lo >= depth_hi means that no
  // --depth-range was given. With neither source a depth map is an error, while depth correction
  // alone only warns and draws on.
  if ((view.depth_correct || view.depth_view) && !lfDepthRange(lo, hi) &&
      view.depth_lo >= view.depth_hi) {
    if (view.depth_view) {
      cliError("%s: the light field holds no depth to show (lumarel-depth adds it)",
               job.input.c_str());
      return 1;
    }
    std::fprintf(stderr,
                 "Warning: %s holds no depth (lumarel-depth adds it): drawn without depth "
                 "correction\n",
                 job.input.c_str());
  }
  // An explicit --depth-range takes precedence, replacing whatever lfDepthRange stored. With LO,HI
  // of -1,2 and a field spanning -3 to 4 the scale runs from -1 to 2.
  if (view.depth_lo < view.depth_hi)
    *lo = view.depth_lo, *hi = view.depth_hi;
  return -1;
}

// --autofocus: the focus distance of the view, printed. Returns -1, or the exit status.
int autofocus(RenderJob *job) {
  HeadlessView &view = job->view;
  // The chosen distance goes straight into job->view, where both the benchmark and writeViews pick
  // it up.
  const int status = lfAutofocus(&view, job->focus_x, job->focus_y, &view.focus);
  if (status == LF_AUTOFOCUS_NOTHING || status == LF_AUTOFOCUS_FLAT) {
    cliError("--autofocus %s: %s", job->autofocus.c_str(),
             status == LF_AUTOFOCUS_NOTHING ? "no slab of the light field is seen at that pixel"
                                            : "the light field shows no detail there to focus on");
    return 1;
  }
  // The two outcomes above are about the picture and get their own message; any other non-zero
  // status is passed on as the exit status.
  if (status)
    return status;
  // The distance is data; with the image on standard output it goes to standard error.
  std::fprintf(job->output == "-" ? stderr : stdout, "focus %.6g\n", view.focus);
  return -1;
}

void warnIfEmpty(const HeadlessView &view, bool numbered, int i, int views,
                 const std::string &png_path) {
  // A warning only: the view is still drawn and written, so the numbering of a sequence has no
  // gaps.
  if (lfViewVisibleSlabs(&view) != 0)
    return;
  // Pushes out buffered standard output first, so that the warning appears after what was printed
  // before it when both streams go to the same place.
  std::fflush(stdout);
  if (numbered)
    std::fprintf(stderr,
                 "Warning: view %d of %d (%s) shows nothing: the eye is outside every "
                 "slab's field of view\n",
                 i, views, png_path.c_str());
  else
    std::fprintf(stderr, "Warning: the view shows nothing: the eye is outside every slab's "
                         "field of view\n");
}

// Where the views go: numbered (or single) PNG and raw files, an animation, or a quilt.
struct ViewSink {
  // A reference, not a copy: the job must outlive the sink. writeViews has it refer to its own
  // local job, which it has already updated.
  const RenderJob &job;
  // Stays null until the first frame arrives in take(), and for good when the views do not go to
  // an animation.
  AnimationPtr animation;
  std::vector<uint8_t> quilt;

  explicit ViewSink(const RenderJob &j) : job(j) {}

  // The file view i is named by in messages.
  std::string name(int i) const {
    if (!job.animation.empty())
      return job.animation + ", frame " + std::to_string(i);
    if (job.quilt)
      return job.output + ", tile " + std::to_string(i);
    return job.sequence.kind == SequenceKind::Single ? job.output : numberedPath(job.output, i);
  }

  // Must be called with i rising from 0: an animation appends frames in the order of the calls and
  // does not look at i. rgb may be wider than the view because of the scale bar, while frame is
  // the untouched 4-byte buffer for --raw.
  bool take(int i, const std::vector<uint8_t> &rgb, int width, int height,
            const std::vector<uint8_t> &frame) {
    std::string error;
    if (!job.animation.empty()) {
      // Opened with the first frame, because only then is the final width, including any scale
      // bar, known.
      if (!animation)
        animation = animationOpen(job.animation, width, height, job.fps, &error);
      if (!animation || !animationAddFrame(animation.get(), rgb.data(), &error)) {
        cliError("%s", error.c_str());
        return false;
      }
      return true;
    }
    if (job.quilt) {
      // Only collects the tile in memory; the image is written by finish().
      quiltPlace(&quilt, job.sequence.quilt_cols, job.sequence.quilt_rows, width, height, i, rgb);
      return true;
    }
    const bool numbered = job.sequence.kind != SequenceKind::Single;
    if (!pngWriteRGB(name(i), rgb.data(), width, height, &error)) {
      cliError("%s", error.c_str());
      return false;
    }
    // The raw file holds the frame as drawn, so it never contains the scale bar, and it is
    // numbered in step with the PNG files.
    return job.raw.empty() || writeRaw(numbered ? numberedPath(job.raw, i) : job.raw, frame);
  }

  // Call once, after the last take(). Numbered and single files are complete by then, so only an
  // animation or a quilt has work left here.
  bool finish() {
    std::string error;
    if (animation && !animationFinish(animation.get(), &error)) {
      cliError("%s", error.c_str());
      return false;
    }
    const ViewSequence &seq = job.sequence;
    // The size is the tile grid times the view's size, for instance 9x5 tiles of 400x300 make
    // 3600x1500. This holds because quilt tiles are never widened by a scale bar.
    if (job.quilt && !pngWriteRGB(job.output, quilt.data(), seq.quilt_cols * seq.view.width,
                                  seq.quilt_rows * seq.view.height, &error)) {
      cliError("%s", error.c_str());
      return false;
    }
    return true;
  }
};

// The view, or every view of the sequence, to its files.
int writeViews(RenderJob job, double depth_lo, double depth_hi) {
  // job is a copy, so the changes made through seq stay inside this function, and the sink below
  // sees them because it refers to that same copy.
  ViewSequence &seq = job.sequence;
  seq.view = job.view; // with the focus --autofocus chose
  // The reach of the eye's movement depends on the slabs, so it can be found only now that the
  // field is loaded, not while the options are checked.
  if (seq.kind == SequenceKind::CameraPath &&
      !lfCameraPlaneReach(&seq.reach_across, &seq.reach_up)) {
    cliError("%s: no slab holds samples to move over", job.input.c_str());
    return 1;
  }
  const bool numbered = seq.kind != SequenceKind::Single;
  Progress bar;
  if (seq.views > 1)
    progressBegin(bar, "rendering", seq.views, "views");
  ViewSink sink(job);
  std::vector<uint8_t> frame;
  for (int i = 0; i < seq.views; i++) {
    // A fresh view for each step, so nothing set for view i carries over to view i + 1.
    HeadlessView view;
    planView(seq, i, &view); // the camera was checked: every view of it can be made
    warnIfEmpty(view, numbered, i, seq.views, sink.name(i));
    // A failed draw or write ends the run at once. Numbered files already written stay; a quilt is
    // not written at all, since finish() is not reached.
    if (!render(view, job.input, &frame))
      return 1;
    std::vector<uint8_t> rgb = frameToRGB(frame, view.width, view.height);
    int width = view.width;
    if (view.depth_view && job.scale_bar && !job.quilt) { // a quilt's tiles: the views alone
      rgb = withScaleBar(rgb, view.width, view.height, depth_lo, depth_hi);
      // Only the width handed to the sink grows; view.width stays the width of the drawn view, and
      // the raw frame keeps it.
      width += LF_SCALE_BAR_WIDTH;
    }
    if (!sink.take(i, rgb, width, view.height, frame))
      return 1;
    progressUpdate(bar, i + 1);
    if (!job.reference.empty())
      return compareWith(job.reference, rgb, view.width, view.height);
  }
  progressEnd(bar);
  // Finishing can fail after every view was drawn, for instance when the quilt cannot be written,
  // so its result decides the exit status.
  return sink.finish() ? 0 : 1;
}

// A grid view's slab: it must be there, the camera inside its grid; the frame its ST
// pixel grid unless --size says. Returns -1, or the exit status after a report.
int gridCamera(RenderJob *job) {
  HeadlessView &view = job->view;
  const LFSlab *slab = lfGridViewSlab(&view);
  // Also guards the sample counts below, which need a slab.
  if (!slab) {
    cliError("%s: holds no slab to take a camera grid from", job->input.c_str());
    return 1;
  }
  int count[4];
  lfSlabSampleCounts(slab, count);
  // Positions are counted in steps from the first camera: with 17 columns U runs from 0 to 16, so
  // 7.5 lies between two cameras and 16.5 is refused. A grid with a single column allows only U 0.
  if (view.grid_u < 0 || view.grid_u > count[0] - 1 || view.grid_v < 0 ||
      view.grid_v > count[1] - 1)
    return cliUsageError("--grid-view: %g,%g lies outside the grid of %d x %d cameras of %s "
                         "(U 0 to %d, V 0 to %d)",
                         view.grid_u, view.grid_v, count[0], count[1], job->input.c_str(),
                         count[0] - 1, count[1] - 1);
  if (job->grid_size)
    lfGridViewSize(&view, &view.width, &view.height);
  return -1;
}

// Takes the job by value because the steps below refine it. Their order matters: the field must be
// loaded before anything asks about slabs or depth, the grid camera must be settled before
// autofocus looks through it, and the focus must be settled before timing or drawing.
int run(RenderJob job) {
  lfInit();
  if (loadFieldOrReport(job.input) != 0)
    return 1;
  if (job.view.camera == LF_CAMERA_GRID)
    if (int status = gridCamera(&job); status >= 0)
      return status;
  // Left at 0,0 when no depth option is in use; writeViews reads them only for a scale bar.
  double depth_lo = 0, depth_hi = 0;
  if (int status = depthScale(job, &depth_lo, &depth_hi); status >= 0)
    return status;
  if (!job.autofocus.empty())
    if (int status = autofocus(&job); status >= 0)
      return status;
  // Comes after autofocus, so the timing and the printed description use the chosen focus. It
  // returns before writeViews, so a benchmark draws the single view, not a sequence.
  if (job.bench_frames > 0)
    return benchmark(job.view, job.input, drawing(job.view, job.filter, job.shape),
                     job.bench_frames);
  return writeViews(job, depth_lo, depth_hi);
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{
      "Renders views of a light field (.lif, .lif.gz or .lif.zst) to PNG images, exactly as "
      "the viewer draws them."};
  cliSetVersion(app, "lumarel-render");
  RenderOptions options;
  addOptions(app, options);
  // A status of 0 or more ends the program here, before any option is read.
  if (int status = cliParse(app, argc, argv); status >= 0)
    return status;
  // count() tells whether an option appeared on the command line even when its value equals the
  // default. It has meaning only after parsing, and validate() relies on both flags, so these
  // lines must stay between the two.
  options.size_given = app.count("--size") > 0;
  options.camera_given = app.count("--eye") + app.count("--center") + app.count("--fov") > 0;
  RenderJob job;
  if (int status = validate(options, &job); status >= 0)
    return status;
  return run(job);
}
