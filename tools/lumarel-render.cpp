// lumarel-render: renders views of a light field file to PNG images without a window,
// exactly as the viewer draws them.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_read.h"
#include "image/png_write.h"
#include "lf/depth.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compare.h"
#include "tools/common/file_check.h"
#include "tools/common/headless_view.h"
#include "tools/common/scale_bar.h"

namespace {

constexpr int LF_MAX_RENDER_SIDE = 16384; // largest frame side in pixels
// The limits on --orbit and --bench are enforced while parsing. The one on --focus-sweep is
// checked by hand in main, because its N shares an option with two distances.
constexpr int LF_MAX_ORBIT_VIEWS = 3600;
constexpr int LF_MAX_BENCH_FRAMES = 1000000;
constexpr int LF_MAX_SWEEP_VIEWS = 1000;

// "dir/field.lif" and "dir/field.lif.gz" -> "dir/field.png".
std::string defaultOutput(std::string input) {
  // Removes the last extension of p, or removes it only if it equals `only` when that is not null.
  auto stripExtension = [](std::string &p, const char *only) {
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "my.dir/field" has no extension to
    // strip and ends up as "my.dir/field.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return;
    if (only && p.compare(dot, std::string::npos, only) != 0)
      return;
    p.erase(dot);
  };
  // The order matters: "field.lif.gz" first loses ".gz" and then ".lif". The other way round, the
  // second call would find ".lif" at the end and the result would be "field.lif.png".
  stripExtension(input, ".gz");
  stripExtension(input, nullptr);
  return input + ".png";
}

// Writes the frame bytes unchanged to a file, or to standard output for "-". On false the error
// has already been printed.
bool writeRaw(const std::string &path, const std::vector<uint8_t> &frame) {
  std::FILE *f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!f) {
    cliError("%s: cannot write the frame: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
  // The close or flush stands before "&& ok" so that it also happens after a short write. Its
  // result counts too, since buffered bytes may fail to reach the disk only at this point.
  // Standard output is flushed but left open.
  ok = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok)
    cliError("%s: cannot write the frame", path.c_str());
  return ok;
}

// Draws one view; a failure of the draw batch is reported in one line naming the file.
bool render(const HeadlessView &view, const std::string &input, std::vector<uint8_t> *frame) {
  // This object lives until the function returns, so it covers both the draw and the report of its
  // failure.
  const LFQuietErrors quiet;
  // Cleared before the draw so that a reason printed below cannot be left over from an earlier
  // call.
  lfClearFailureReason();
  if (headlessRender(view, frame) == 0)
    return true;
  cliError("%s: cannot draw the view: %s", input.c_str(), lfFailureReason());
  return false;
}

// "X,Y": two integers.
bool parsePixel(const std::string &text, int *x, int *y) {
  // The extra %c catches trailing text: "10,20" converts two items and passes, "10,20x" converts
  // three and "10" only one, and both of those fail. x and y may have been written even when the
  // result is false.
  char end;
  return std::sscanf(text.c_str(), "%d,%d%c", x, y, &end) == 2;
}

// The focus distance of view i of a sweep of n from `from` to `to`, in even steps of
// 1 / distance.
double sweepFocus(double from, double to, int i, int n) {
  // A single view has no step to take, and n - 1 would be a zero divisor below.
  if (n == 1)
    return from;
  // k runs from 0 at the first view to 1 at the last, so both ends are hit. From 1 to 3 in three
  // views the middle one has k = 0.5 and focuses at 1 / (0.5 + 0.5 / 3) = 1.5, not at 2.
  const double k = double(i) / (n - 1);
  return 1 / ((1 - k) / from + k / to);
}

// The text of --bench's line that names how the view is drawn.
std::string drawing(const HeadlessView &view, const std::string &filter, const std::string &shape) {
  // The interpolation filter is named only for a view that does not use focus; otherwise focus,
  // aperture and shape describe the drawing. A depth map takes precedence over depth correction in
  // the text.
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

// "LO,HI": two finite numbers, LO below HI.
bool parseRange(const std::string &text, double *lo, double *hi) {
  // Uses the same trailing-character test as parsePixel. The isfinite tests are needed because %lf
  // also accepts "inf" and "nan". Equal ends such as "1,1" are refused, so a range that passes has
  // a width above zero.
  char end;
  return std::sscanf(text.c_str(), "%lf,%lf%c", lo, hi, &end) == 2 && std::isfinite(*lo) &&
         std::isfinite(*hi) && *lo < *hi;
}

// Draws `frames` frames of the view after one warm-up and prints one line: frames,
// size, filter (or focus and aperture), median milliseconds per frame, frames and
// megapixels per second.
int benchmark(const HeadlessView &view, const std::string &input, const std::string &filter,
              int frames) {
  // One buffer serves the warm-up and the timed frames. The warm-up is not timed, which keeps
  // one-off costs of the first draw out of the median.
  std::vector<uint8_t> frame;
  if (!render(view, input, &frame))
    return 1;
  std::vector<double> ms(static_cast<size_t>(frames));
  for (double &t : ms) {
    const auto start = std::chrono::steady_clock::now();
    // render has already printed the reason, so a failure in mid-run only ends the benchmark,
    // without a result line.
    if (!render(view, input, &frame))
      return 1;
    t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // Sorting puts the median in the middle: with 5 frames it is ms[2], with 4 the mean of ms[1] and
  // ms[2]. Unlike a mean, it is barely moved by a few slow frames.
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  // The guard avoids dividing by zero when the clock is too coarse to see a frame.
  const double fps = median > 0 ? 1000.0 / median : 0.0;
  // A median of 2 ms gives 500 frames/s, which at 384x384 (147456 pixels) makes 73.7 Mpx/s.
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
  // An image of another size is refused, not resampled, since resampling would add errors of its
  // own to the figures.
  if (ref.width != width || ref.height != height) {
    cliError("%s: the image is %dx%d, the view %dx%d", reference.c_str(), ref.width, ref.height,
             width, height);
    return 1;
  }
  double squared = 0;
  int largest = 0;
  for (size_t i = 0; i < rgb.size(); i++) {
    const int d = std::abs(int(rgb[i]) - int(ref.rgb[i]));
    squared += double(d) * d;
    largest = std::max(largest, d);
  }
  // The count is of colour bytes, three to a pixel, so the PSNR averages over channels and not
  // over pixels.
  FieldDifference diff;
  diff.bytes = int64_t(rgb.size());
  diff.squared_error = squared;
  std::printf("PSNR against %s: %s, largest error %d\n", reference.c_str(),
              psnrText(diff.psnr()).c_str(), largest);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Renders views of a light field (LIF or gzip LIF) to PNG images, exactly as "
               "the viewer draws them."};
  cliSetVersion(app, "lumarel-render");
  // The option texts below are built from this view, so the help shows its values as defaults, and
  // options that are not given parse back to them.
  const HeadlessView start; // the viewer's starting camera and the tools' frame size
  std::string input, output, raw, reference;
  std::string size = std::to_string(start.width) + "x" + std::to_string(start.height);
  std::string eye = cliVectorText(start.eye), center = cliVectorText(start.center);
  std::string filter = "uvst";
  double fov = start.fov;
  bool plane_view_on = false;
  int orbit = 0;
  app.add_option("FILE", input, "Light field to render (LIF or gzip LIF)")->required();
  app.add_option("-o,--output", output,
                 "PNG file to write, - for standard output (default: FILE with .png)");
  app.add_option("--eye", eye, "Observer position X,Y,Z")
      ->check(cliVectorValidator())
      ->capture_default_str();
  app.add_option("--center", center, "Point looked at X,Y,Z")
      ->check(cliVectorValidator())
      ->capture_default_str();
  app.add_option("--fov", fov, "Field of view in degrees")
      ->check(cliRealRange(0.0, 180.0, true, true, "degrees"))
      ->capture_default_str();
  app.add_option("--size", size, "Frame size WxH in pixels")
      ->check(cliSizeValidator(LF_MAX_RENDER_SIDE))
      ->capture_default_str();
  app.add_option("--filter", filter, "Interpolation: none, uv, st or uvst")
      ->check(CLI::IsMember({"none", "uv", "st", "uvst"}))
      ->capture_default_str();
  app.add_flag("--plane-view", plane_view_on,
               "Tint vector-quantised slabs as the viewer's plane view");
  app.add_option("--raw", raw,
                 "Also write the frame buffer as presented: WxH pixels of 4 bytes, bottom row "
                 "first");
  app.add_option("--orbit", orbit,
                 "Render N views on the horizontal circle around the centre through the eye, "
                 "to NAME-000.png ...")
      ->check(cliIntRange(1, LF_MAX_ORBIT_VIEWS, "views"));
  double focus = 0, aperture = 0;
  std::string shape = "disc", autofocus;
  // Either empty or exactly three numbers, N, FROM and TO, because of expected(3) below.
  std::vector<double> sweep;
  app.add_option("--focus", focus,
                 "Focus distance in front of the eye (0: each slab's ST plane, as the viewer)")
      ->capture_default_str();
  app.add_option("--aperture", aperture, "Aperture radius in UV sample steps (0: pinhole)")
      ->capture_default_str();
  app.add_option("--aperture-shape", shape, "Aperture profile: disc or gauss")
      ->check(CLI::IsMember({"disc", "gauss"}))
      ->capture_default_str();
  app.add_option("--autofocus", autofocus,
                 "Focus where the rays agree best at pixel X,Y of the frame (from the top "
                 "left), print the distance chosen and render with it");
  app.add_option("--focus-sweep", sweep,
                 "Render N views focused from distance FROM to TO (even steps in 1/distance), "
                 "to NAME-000.png ...")
      ->expected(3)
      ->type_name("N FROM TO");
  bool depth_correct = false, depth_map = false;
  std::string depth_range;
  app.add_flag("--depth-correct", depth_correct,
               "Draw the slabs that hold depth depth-corrected (lumarel-depth adds depth)");
  app.add_flag("--depth-map", depth_map,
               "Write the view's disparity in false colour (viridis, yellow the nearest) with a "
               "scale bar instead of its colours");
  app.add_option("--depth-range", depth_range,
                 "The disparities LO,HI of the depth map's ends (default: the field's range)");
  int bench_frames = 0;
  app.add_option("--bench", bench_frames,
                 "Draw N frames after one warm-up and print the median time per frame, frames "
                 "and megapixels per second (no image is written)")
      ->check(cliIntRange(1, LF_MAX_BENCH_FRAMES, "frames"));
  app.add_option("--reference", reference,
                 "Compare the view with this PNG or JPEG image of the same size (such as "
                 "lumarel-make view's ray-cast truth): print the PSNR and the largest error");
  // A negative status means that parsing succeeded and the run goes on; anything else is the exit
  // status.
  if (int status = cliParse(app, argc, argv); status >= 0)
    return status;

  HeadlessView view;
  // The validators have already accepted these texts, so the results of the parsers are not tested
  // again.
  cliParseVector(eye, view.eye);
  cliParseVector(center, view.center);
  cliParseSize(size, &view.width, &view.height);
  view.fov = fov;
  view.plane_view = plane_view_on;
  // IsMember has limited the filter to four names, so the last branch can only be "uvst".
  view.filter = filter == "none" ? LF_INTERP_NONE
                : filter == "uv" ? LF_INTERP_UV
                : filter == "st" ? LF_INTERP_ST
                                 : LF_INTERP_UVST;
  // Prints one formatted message and yields the usage status, so each check can fail in a single
  // return. The values go on to snprintf as they are, so strings must be passed as c_str().
  // Messages are cut at 511 characters.
  auto usage = [](const char *format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    cliError("%s", text);
    return LF_EXIT_USAGE;
  };
  if (const std::string problem = cliCameraProblem(view.eye, view.center); !problem.empty())
    return usage("%s", problem.c_str());
  if (!lfFocusInRange(focus))
    return usage("--focus: %g is not 0 (each slab's ST plane) or a distance from %g to %g", focus,
                 LF_MIN_FOCUS, LF_MAX_FOCUS);
  if (!lfApertureInRange(aperture))
    return usage("--aperture: %g is not a radius from 0 to %g UV sample steps", aperture,
                 LF_MAX_APERTURE);
  view.focus = focus;
  view.aperture = aperture;
  view.depth_correct = depth_correct;
  view.depth_view = depth_map;
  // A range without --depth-map is refused before it is parsed. Otherwise parseRange writes
  // straight into the view, which is harmless on failure because the program then ends.
  if (!depth_range.empty() &&
      (!depth_map || !parseRange(depth_range, &view.depth_lo, &view.depth_hi)))
    return usage("--depth-range: %s is not LO,HI with LO below HI (with --depth-map)",
                 depth_range.c_str());
  view.aperture_shape = shape == "gauss" ? LF_APERTURE_GAUSS : LF_APERTURE_DISC;
  int focus_x = -1, focus_y = -1;
  // The pixel is checked against the parsed frame size, so this must follow cliParseSize. In a
  // 384x384 frame both coordinates run from 0 to 383.
  if (!autofocus.empty()) {
    if (!parsePixel(autofocus, &focus_x, &focus_y) || focus_x < 0 || focus_y < 0 ||
        focus_x >= view.width || focus_y >= view.height)
      return usage("--autofocus: %s is not a pixel X,Y of the %dx%d frame (X 0 to %d, Y 0 to %d)",
                   autofocus.c_str(), view.width, view.height, view.width - 1, view.height - 1);
    // Only a non-zero focus counts as given, so an explicit --focus 0 is accepted together with
    // --autofocus.
    if (focus != 0)
      return usage("--autofocus chooses the focus: give it or --focus, not both");
  }
  const int sweep_views = sweep.empty() ? 0 : int(sweep[0]);
  if (!sweep.empty()) {
    // N arrives as a double like the distances. Comparing it with its truncated value rejects
    // fractions: 2.5 becomes 2, which differs.
    if (sweep[0] != sweep_views || sweep_views < 1 || sweep_views > LF_MAX_SWEEP_VIEWS)
      return usage("--focus-sweep: N %g is not a whole number from 1 to %d", sweep[0],
                   LF_MAX_SWEEP_VIEWS);
    // Written as a negated "inside" test so that NaN, for which every comparison is false, is
    // refused as well.
    for (int k = 1; k <= 2; k++)
      if (!(sweep[size_t(k)] >= LF_MIN_FOCUS && sweep[size_t(k)] <= LF_MAX_FOCUS))
        return usage("--focus-sweep: %s %g is not a distance from %g to %g", k == 1 ? "FROM" : "TO",
                     sweep[size_t(k)], LF_MIN_FOCUS, LF_MAX_FOCUS);
    // As orbit and sweep exclude each other, the drawing loop changes either the eye or the focus
    // from view to view, not both.
    if (focus != 0 || !autofocus.empty() || orbit > 0)
      return usage("--focus-sweep sets the focus of every view: not with --focus, --autofocus "
                   "or --orbit");
  }
  // The default lands in the folder of the input file.
  if (output.empty())
    output = defaultOutput(input);
  if (orbit > 0 && (output == "-" || raw == "-"))
    return usage("--orbit writes numbered files: give -o (and --raw) a file name, not -");
  if (sweep_views > 0 && (output == "-" || raw == "-"))
    return usage("--focus-sweep writes numbered files: give -o (and --raw) a file name, not -");
  // The drawing loop returns right after its first comparison, so only a single view makes sense
  // here. The figures go to standard output, which therefore cannot carry the PNG as well.
  if (!reference.empty() && (orbit > 0 || sweep_views > 0 || bench_frames > 0 || output == "-"))
    return usage("--reference compares one view written to a file: not with --orbit, "
                 "--focus-sweep, --bench or -o -");
  // The paths are tested before the field is loaded and drawn, so that a bad one fails early. For
  // numbered output the name is tested as given, without its number. --bench writes no image and
  // skips the test.
  for (const std::string &path : {output, raw}) {
    if (bench_frames > 0 || path.empty() || path == "-")
      continue;
    if (const std::string problem = writeProblem(path); !problem.empty()) {
      cliError("%s: cannot write: %s", path.c_str(), problem.c_str());
      return 1;
    }
  }

  lfInit();
  // The loaded field is held by the library, not by a variable here: the later calls for depth
  // range, autofocus and drawing take no field argument and need this step first.
  if (loadFieldOrReport(input) != 0)
    return 1;
  // These become the ends of the scale bar. The field's own range is read first, and a range from
  // --depth-range then replaces it.
  double depth_lo = view.depth_lo, depth_hi = view.depth_hi;
  if ((depth_correct || depth_map) && !lfDepthRange(&depth_lo, &depth_hi) &&
      view.depth_lo >= view.depth_hi) {
    // Without depth or a given range a depth map has no content, so that is an error. Depth
    // correction only warns and the view is still drawn.
    if (depth_map) {
      cliError("%s: the light field holds no depth to show (lumarel-depth adds it)", input.c_str());
      return 1;
    }
    std::fprintf(stderr,
                 "Warning: %s holds no depth (lumarel-depth adds it): drawn without depth "
                 "correction\n",
                 input.c_str());
  }
  if (view.depth_lo < view.depth_hi)
    depth_lo = view.depth_lo, depth_hi = view.depth_hi;

  if (!autofocus.empty()) {
    // Needs the loaded field and the final camera, and stores the distance in view.focus, where
    // the benchmark and the drawing loop pick it up. With --orbit it is chosen once, from the
    // starting eye, and kept for all views.
    const int status = lfAutofocus(&view, focus_x, focus_y, &view.focus);
    if (status == LF_AUTOFOCUS_NOTHING || status == LF_AUTOFOCUS_FLAT) {
      cliError("--autofocus %s: %s", autofocus.c_str(),
               status == LF_AUTOFOCUS_NOTHING
                   ? "no slab of the light field is seen at that pixel"
                   : "the light field shows no detail there to focus on");
      return 1;
    }
    // Any other non-zero status becomes the exit status as it is.
    if (status)
      return status;
    // The distance is data; with the image on standard output it goes to standard error.
    std::fprintf(output == "-" ? stderr : stdout, "focus %.6g\n", view.focus);
  }

  if (bench_frames > 0)
    return benchmark(view, input, drawing(view, filter, shape), bench_frames);

  // Asking for an orbit or a sweep is what makes names numbered, not the count: --orbit 1 still
  // writes a numbered file.
  const bool numbered = orbit > 0 || sweep_views > 0;
  const int views = orbit > 0 ? orbit : sweep_views > 0 ? sweep_views : 1;
  // The loop overwrites view.eye, so the starting eye is kept apart. Each orbit position is worked
  // out from it and the index i, which keeps rounding errors from adding up over the views.
  const double start_eye[3] = {view.eye[0], view.eye[1], view.eye[2]};
  std::vector<uint8_t> frame;
  for (int i = 0; i < views; i++) {
    if (orbit > 0)
      lfOrbitEye(start_eye, view.center, i, orbit, view.eye);
    if (sweep_views > 0)
      view.focus = sweepFocus(sweep[1], sweep[2], i, sweep_views);
    const std::string png_path = numbered ? numberedPath(output, i) : output;
    // An empty view is only worth a warning: it is still drawn and written, so a numbered series
    // has no gaps.
    if (lfViewVisibleSlabs(&view) == 0) {
      // Lines already printed, such as the autofocus distance, come out before the warning when
      // both streams share a terminal.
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
    if (!render(view, input, &frame))
      return 1;
    std::string error;
    // The PNG needs three bytes per pixel, so the colours are converted into a separate buffer;
    // frame itself stays unchanged for --raw.
    std::vector<uint8_t> rgb = frameToRGB(frame, view.width, view.height);
    int png_width = view.width;
    // The scale bar widens only the PNG. The raw output keeps the plain frame at view.width.
    if (depth_map) {
      rgb = withScaleBar(rgb, view.width, view.height, depth_lo, depth_hi);
      png_width += LF_SCALE_BAR_WIDTH;
    }
    // A failed write ends the whole series; images written before it remain.
    if (!pngWriteRGB(png_path, rgb.data(), png_width, view.height, &error)) {
      cliError("%s", error.c_str());
      return 1;
    }
    // The raw file gets the same index as its PNG, so the two can be paired by number.
    if (!raw.empty() && !writeRaw(numbered ? numberedPath(raw, i) : raw, frame))
      return 1;
    if (!reference.empty())
      return compareWith(reference, rgb, view.width, view.height);
  }
  return 0;
}
