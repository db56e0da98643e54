// lumarel-make: authors LIF light fields, from built-in ray-cast scenes or from a grid
// of camera photographs.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png_write.h"
#include "lf/draw.h"
#include "tools/authoring/authoring.h"
#include "tools/authoring/grid_folder.h"
#include "tools/authoring/grid_import.h"
#include "tools/authoring/grid_views.h"
#include "tools/authoring/ray_generator.h"
#include "tools/authoring/scene_depth.h"
#include "tools/authoring/scenes.h"
#include "tools/authoring/textured_scene.h"
#include "tools/common/cli.h"
#include "tools/common/depth_cli.h"
#include "tools/common/tile_fit.h"
#include "tools/common/write_options.h"

namespace {

// Reports a scene name that is not built in and lists the ones that are, joined by commas. Returns
// the usage status, so that callers can return its result directly.
int unknownScene(const std::string &name) {
  std::string names;
  for (const std::string &n : builtinSceneNames())
    names += (names.empty() ? "" : ", ") + n;
  return cliUsageError("unknown scene \"%s\" (%s)", name.c_str(), names.c_str());
}

// Vector-quantisation options as typed, kept once for the scene command and once for the grid
// command. The codebook size starts from the library's own default, so the help text and the
// library cannot drift apart.
struct VQFlags {
  bool vq = false;
  std::string tile = "2x2x2x2";
  int codewords = LFVQSettings{}.codewords;
  double train_frac = 0; // automatic
  double quality = 0;
};

// Adds the same options to whichever command is passed in, bound to that command's own flags. The
// option pointers are kept for the rules on --quality, which needs --vq and cannot be given with
// --codewords, since it chooses the codebook size itself.
void addVQOptions(CLI::App *cmd, VQFlags &f) {
  CLI::Option *vq = cmd->add_flag("--vq", f.vq, "Vector-quantise the light field");
  cmd->add_option("--tile", f.tile, "Codeword tile UxVxSxT (powers of two)")->capture_default_str();
  CLI::Option *codewords =
      cmd->add_option("--codewords", f.codewords, "Codebook size (at most 65536)")
          ->check(cliIntRange(1, 65536, "codewords"))
          ->capture_default_str();
  cmd->add_option("--train-frac", f.train_frac,
                  "Fraction of slices that trains the codebook (default: about 64 tiles per "
                  "codeword)")
      ->check(cliRealRange(0.0, 1.0, false, false));
  cmd->add_option("--quality", f.quality,
                  "Choose the tile shape and codebook size whose compressed file is smallest with "
                  "a PSNR of at least DB (as lumarel-convert --quality)")
      ->check(cliRealRange(0.0, 99.0, true, false, "dB"))
      ->needs(vq)
      ->excludes(codewords);
}

// Copies the flags into the settings used for authoring and parses the tile text. The tile is
// checked even when --vq is absent, so a malformed --tile is refused either way. On failure the
// problem has been reported and false is returned.
bool applyVQ(const VQFlags &f, VQSettings *vq) {
  vq->enabled = f.vq;
  vq->codewords = f.codewords;
  vq->train_frac = f.train_frac;
  vq->quality = f.quality;
  if (const std::string problem = tileFormProblem(f.tile, vq->tile); !problem.empty()) {
    cliError("%s", problem.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The command line as given.

// The ray-cast truth of one view of a built-in scene: what the renderer's view of its
// light field approximates.
struct TruthView {
  // Left empty, eye, center and size mean that the option was not given; checkView() then keeps
  // the values LFView starts with.
  std::string scene, out, eye, center, size;
  double fov = LF_START_FOV;
  int supersample = 3;
};

// Holds the options of all the commands side by side, though a run uses one command. The CLI::App
// pointers are set by the add functions and later tell validate() which command was given, so the
// app must outlive this object's use.
struct MakeOptions {
  int threads = 0;
  bool quiet = false;
  CLI::App *scene = nullptr, *samples = nullptr, *grid = nullptr, *view = nullptr, *views = nullptr;
  // scene NAME OUT.lif
  std::string scene_name, scene_out, scene_samples;
  VQFlags scene_vq;
  bool scene_depth = false;
  FieldWriteOptions scene_write;
  // samples DIR
  std::string samples_dir = ".";
  // grid OUT.lif --grid COLSxROWS IMAGES...
  GridOptions grid_opts;
  std::string grid_out, grid_dims, grid_size;
  std::vector<std::string> grid_images;
  VQFlags grid_vq;
  bool grid_depth = false;
  FieldWriteOptions grid_write;
  // view NAME OUT.png
  TruthView truth;
  // views NAME FOLDER
  std::string views_scene, views_grid = "9x9", views_size = "64x64";
  GridViewsJob views_job;
};

// The number options of this command stay text here, because checkScene() needs the chosen scene's
// own sample counts to fall back on.
void addSceneCommand(CLI::App &app, MakeOptions &o) {
  o.scene =
      app.add_subcommand("scene", "Ray cast a built-in scene (dragon, body, lion, test, textured)");
  o.scene->add_option("NAME", o.scene_name, "Scene name: " + cliList(builtinSceneNames()))
      ->required();
  o.scene->add_option("OUT", o.scene_out, "Output LIF file (.lif, .lif.gz or .lif.zst)")
      ->required();
  o.scene->add_option("--samples", o.scene_samples, "Samples per slab NUxNVxNSxNT");
  o.scene->add_flag("--depth", o.scene_depth,
                    "Store the exact depth: the disparity of the surface each sample's ray meets");
  addVQOptions(o.scene, o.scene_vq);
  addFieldWriteOptions(o.scene, o.scene_write);
}

void addSamplesCommand(CLI::App &app, MakeOptions &o) {
  o.samples = app.add_subcommand(
      "samples", "Make the viewer's sample light fields app.lif, app2.lif and app3.lif, with "
                 "their exact depth, and each again as .lif.zst (the web site's)");
  o.samples->add_option("DIR", o.samples_dir, "Folder to write them into")->capture_default_str();
}

void addGridCommand(CLI::App &app, MakeOptions &o) {
  // The command is stored in o as well as in a local pointer, because checkGridFolder() later asks
  // it whether --baseline was given.
  CLI::App *grid = o.grid =
      app.add_subcommand("grid", "Build one slab from a grid of rectified photographs");
  grid->add_option("OUT", o.grid_out, "Output LIF file (.lif, .lif.gz or .lif.zst)")->required();
  grid->add_option("--grid", o.grid_dims,
                   "Cameras COLSxROWS; images in row-major order (a folder's names say it)");
  grid->add_option("IMAGES", o.grid_images,
                   "PNG or JPEG views, or one folder of them: the 4D light-field benchmark's "
                   "(parameters.cfg), names with the camera's row and column (out_RR_CC_...), "
                   "or numbered views in row-major order")
      ->required();
  grid->add_option("--size", o.grid_size, "Resample the views to SxT pixels");
  // Shift, flips and baseline are bound straight to fields of grid_opts. The camera counts and the
  // pixel size arrive as text, and checkGrid() fills them in afterwards.
  grid->add_option("--shift", o.grid_opts.shift,
                   "Disparity in pixels between neighbouring views that becomes zero on the ST "
                   "plane (the focal plane)")
      ->check(cliRealRange(-LF_GRID_MAX_SHIFT, LF_GRID_MAX_SHIFT, false, false, "pixels"));
  grid->add_flag("--flip-rows", o.grid_opts.flip_rows, "The images' camera rows run bottom to top");
  grid->add_flag("--flip-cols", o.grid_opts.flip_cols,
                 "The images' camera columns run right to left");
  grid->add_option("--baseline", o.grid_opts.baseline,
                   "Width of the camera grid relative to the ST plane's width")
      ->check(cliRealRange(0, LF_GRID_MAX_BASELINE, true, true, "times the ST plane's width"))
      ->capture_default_str();
  grid->add_flag("--depth", o.grid_depth,
                 "Estimate the depth of the views and store it (as lumarel-depth does)");
  addVQOptions(grid, o.grid_vq);
  addFieldWriteOptions(grid, o.grid_write);
}

void addViewsCommand(CLI::App &app, MakeOptions &o) {
  // The folder and the baseline go straight into the job, while the grid and the size are parsed
  // and limited in validate().
  o.views = app.add_subcommand(
      "views", "Photograph a built-in scene with a camera grid, laid out as the 4D light-field "
               "benchmark lays out a scene (photographs, parameters.cfg, exact disparity)");
  o.views->add_option("NAME", o.views_scene, "Scene name")->required();
  o.views->add_option("FOLDER", o.views_job.folder, "Folder to write into (made if missing)")
      ->required();
  o.views->add_option("--grid", o.views_grid, "Cameras COLSxROWS")->capture_default_str();
  o.views->add_option("--size", o.views_size, "Pixels of a photograph WxH")->capture_default_str();
  o.views
      ->add_option("--baseline", o.views_job.baseline,
                   "The camera grid's size relative to the ST plane's")
      ->check(CLI::Range(1e-4, 100.0))
      ->capture_default_str();
}

void addViewCommand(CLI::App &app, MakeOptions &o) {
  CLI::App *view = o.view = app.add_subcommand(
      "view", "Ray cast a built-in scene as a pinhole camera sees it, framed as lumarel-render "
              "frames a view, to PNG: the truth a light field's views approximate");
  TruthView &truth = o.truth;
  view->add_option("NAME", truth.scene, "Scene name: " + cliList(builtinSceneNames()))->required();
  view->add_option("OUT", truth.out, "PNG file to write (- for standard output)")->required();
  // Eye, center and size are checked for form during parsing, which lets checkView() parse them
  // again without looking at the results.
  view->add_option("--eye", truth.eye, "Observer position X,Y,Z (default 0,0,2.1)")
      ->check(cliVectorValidator());
  view->add_option("--center", truth.center, "Point looked at X,Y,Z (default 0,0,0)")
      ->check(cliVectorValidator());
  view->add_option("--fov", truth.fov, "Field of view in degrees")
      ->check(cliRealRange(0.0, 180.0, true, true, "degrees"))
      ->capture_default_str();
  view->add_option("--size", truth.size, "Frame size WxH in pixels (default 384x384)")
      ->check(cliSizeValidator(16384));
  view->add_option("--supersample", truth.supersample, "Rays per pixel along each side")
      ->check(cliIntRange(1, 16))
      ->capture_default_str();
}

void addOptions(CLI::App &app, MakeOptions &o) {
  // Exactly one command must be given. validate() relies on this when it takes grid to be the
  // command after ruling out the other four.
  app.require_subcommand(1);
  // Subcommands copy this setting when they are created, so it has to come before the calls that
  // add them.
  app.fallthrough(); // --threads and -q also after the subcommand
  app.add_option("--threads", o.threads, "Worker threads (0: the CPUs this process may run on)")
      ->check(cliIntRange(0, LF_MAX_RENDER_THREADS));
  app.add_flag("-q,--quiet", o.quiet, "No progress bar or summary");
  addSceneCommand(app, o);
  addSamplesCommand(app, o);
  addGridCommand(app, o);
  addViewCommand(app, o);
  addViewsCommand(app, o);
}

// ---------------------------------------------------------------------------
// What the command asks for, checked.

// A built-in scene to make into a light field file.
struct SceneRequest {
  // Filled by checkScene() and validate() for the scene command, and directly by makeSamples(),
  // which goes through the same makeScene().
  std::string name, out;
  BuiltinScene scene;
  int samples[4] = {0, 0, 0, 0}; // nu, nv, ns, nt per slab
  VQSettings vq;
  bool depth = false;
  FieldWriteOptions write;
};

// The scene called `name` with `samples` (NUxNVxNSxNT, "" for the scene's own). Returns -1,
// or LF_EXIT_USAGE after a report.
int checkScene(const std::string &name, const std::string &samples, SceneRequest *r) {
  r->name = name;
  if (!builtinScene(name, &r->scene))
    return unknownScene(name);
  const BuiltinScene &scene = r->scene;
  const int own[4] = {scene.nu, scene.nv, scene.ns, scene.nt};
  // The scene's own counts go in first, so an empty samples text leaves a complete request. A text
  // that does not parse as four numbers ends in a usage error.
  std::copy(own, own + 4, r->samples);
  if (!samples.empty() && !parseDims(samples, 4, r->samples))
    return cliUsageError("--samples %s: expected NUxNVxNSxNT", samples.c_str());
  return -1;
}

// One view of a built-in scene to ray cast into a PNG file.
struct ViewRequest {
  BuiltinScene scene;
  LFView view; // the camera and the frame size
  std::string out;
  int supersample = 1;
};

// Looks up the scene, then lays the given options over the defaults of LFView. The textured scene
// is turned away before anything else, because this command ray casts r->scene.scene.
int checkView(const TruthView &t, ViewRequest *r) {
  if (!builtinScene(t.scene, &r->scene))
    return unknownScene(t.scene);
  if (r->scene.textured)
    return cliUsageError("view: the textured scene is made as a light field only (scene "
                         "textured OUT.lif)");
  LFView &view = r->view; // the option values are checked already
  if (!t.eye.empty())
    cliParseVector(t.eye, view.eye);
  if (!t.center.empty())
    cliParseVector(t.center, view.center);
  if (!t.size.empty())
    cliParseSize(t.size, &view.width, &view.height);
  view.fov = t.fov;
  // Eye and center may each be well formed and still make no usable camera together, so the pair
  // is checked once both are final, defaults included.
  if (const std::string problem = cliCameraProblem(view.eye, view.center); !problem.empty())
    return cliUsageError("%s", problem.c_str());
  // A PNG sent to standard output is refused when that is a terminal. This is settled here, before
  // time is spent on casting rays.
  if (cliStdoutIsTerminal(t.out, "a PNG image"))
    return LF_EXIT_USAGE;
  r->out = t.out, r->supersample = t.supersample;
  return -1;
}

// A grid of photographs to import (the images themselves are checked by importGrid).
struct GridRequest {
  // Built by checkGrid(). For a folder of views, the image list and the camera counts come from
  // the folder instead of from the command line.
  std::string out;
  std::vector<std::string> images;
  GridOptions opts;
  VQSettings vq;
  bool depth = false;
  std::string folder_note; // what a folder of views was read as, for the summary
  FieldWriteOptions write;
};

// One folder of views: its files, grid, order and geometry, as its names and
// parameters say; the command line's --grid must agree, its flips and --baseline win.
int checkGridFolder(const MakeOptions &o, const int dims[2], GridRequest *r) {
  GridFolder folder;
  // The counts are typed as columns by rows but passed as rows, then columns. Without --grid both
  // are 0. For --grid 9x5, dims is {9, 5} and the call gets 5 rows and 9 columns.
  const std::string problem = gridFolderRead(o.grid_images[0], dims[1], dims[0], &folder);
  if (!problem.empty())
    return cliUsageError("%s", problem.c_str());
  r->images = folder.images;
  r->opts.cols = folder.cols, r->opts.rows = folder.rows;
  // A flip applies when either the command line or the folder asks for it, so the command line can
  // add a flip but not cancel one that the folder calls for.
  r->opts.flip_rows = o.grid_opts.flip_rows || folder.flip_rows;
  r->opts.flip_cols = o.grid_opts.flip_cols || folder.flip_cols;
  // Asks whether the option was typed, not what its value is, because baseline has a default and
  // its value alone could not tell the two cases apart.
  if (!o.grid->count("--baseline"))
    r->opts.infinity_disparity = folder.infinity_disparity;
  r->folder_note = o.grid_images[0] + ": a " + folder.layout + " folder, " +
                   std::to_string(folder.rows) + " x " + std::to_string(folder.cols) + " cameras" +
                   (r->opts.flip_rows ? ", rows flipped" : "") +
                   (r->opts.flip_cols ? ", columns flipped" : "");
  return -1;
}

int checkGrid(const MakeOptions &o, GridRequest *r) {
  // The options are copied before the folder is read, because checkGridFolder() then replaces
  // single fields of r->opts. Copying afterwards would undo what the folder said.
  r->out = o.grid_out, r->images = o.grid_images, r->opts = o.grid_opts, r->depth = o.grid_depth;
  r->write = o.grid_write;
  int dims[2] = {0, 0}, size[2] = {0, 0};
  if (!o.grid_dims.empty() && !parseDims(o.grid_dims, 2, dims))
    return cliUsageError("--grid %s: expected COLSxROWS", o.grid_dims.c_str());
  std::error_code ec;
  // A single argument that is a directory is read as a folder of views. The error code keeps
  // is_directory() from throwing: a path that cannot be examined counts as an image, and its
  // failure shows up in the import.
  const bool folder =
      o.grid_images.size() == 1 && std::filesystem::is_directory(o.grid_images[0], ec);
  if (folder) {
    if (int status = checkGridFolder(o, dims, r); status >= 0)
      return status;
  } else {
    // A plain list of files carries no layout, so the counts must be given here. A folder can do
    // without them.
    if (o.grid_dims.empty())
      return cliUsageError("--grid COLSxROWS is needed with a list of images (or give one "
                           "folder of views)");
    r->opts.cols = dims[0], r->opts.rows = dims[1];
  }
  if (!o.grid_size.empty() && !parseDims(o.grid_size, 2, size))
    return cliUsageError("--size %s: expected SxT", o.grid_size.c_str());
  // Both stay 0 when --size is absent, which hands the importer a size of 0 x 0 in place of a
  // wanted one.
  r->opts.width = size[0], r->opts.height = size[1];
  if (!applyVQ(o.grid_vq, &r->vq))
    return LF_EXIT_USAGE;
  return -1;
}

// The checked form of the command line. Command says which request was filled in; the others keep
// their defaults and must not be used.
struct MakeJob {
  enum class Command { Scene, Samples, Grid, View, Views } command = Command::Scene;
  int threads = 0;
  bool quiet = false;
  SceneRequest scene;
  std::string samples_dir;
  GridRequest grid;
  ViewRequest view;
  BuiltinScene views_scene;
  GridViewsJob views;
};

// Returns -1 with *job ready to run, or LF_EXIT_USAGE after a report.
int validate(const MakeOptions &o, MakeJob *job) {
  job->threads = o.threads, job->quiet = o.quiet;
  // A CLI::App is true in a condition when its command was given, so this chain finds the one
  // command that was parsed.
  if (*o.scene) {
    job->command = MakeJob::Command::Scene;
    if (!applyVQ(o.scene_vq, &job->scene.vq))
      return LF_EXIT_USAGE;
    job->scene.out = o.scene_out, job->scene.depth = o.scene_depth;
    job->scene.write = o.scene_write;
    return checkScene(o.scene_name, o.scene_samples, &job->scene);
  }
  if (*o.samples) {
    job->command = MakeJob::Command::Samples;
    job->samples_dir = o.samples_dir;
    return -1;
  }
  if (*o.view) {
    job->command = MakeJob::Command::View;
    return checkView(o.truth, &job->view);
  }
  if (*o.views) {
    job->command = MakeJob::Command::Views;
    job->views = o.views_job;
    // The thread count travels inside this job, because writeGridViews() takes no separate
    // argument for it.
    job->views.threads = o.threads;
    int grid[2], size[2];
    if (!parseDims(o.views_grid, 2, grid))
      return cliUsageError("--grid %s: expected COLSxROWS", o.views_grid.c_str());
    // The limits are checked while the numbers are still local, so job->views gets its counts and
    // sizes only after they have passed. A size of 4096x4096 is accepted and 4097x10 is refused.
    if (!parseDims(o.views_size, 2, size) || size[0] > 4096 || size[1] > 4096)
      return cliUsageError("--size %s: expected WxH, 1 to 4096 each", o.views_size.c_str());
    if (grid[0] > 256 || grid[1] > 256)
      return cliUsageError("--grid %s: 1 to 256 cameras each way", o.views_grid.c_str());
    job->views.cols = grid[0], job->views.rows = grid[1];
    job->views.width = size[0], job->views.height = size[1];
    if (!builtinScene(o.views_scene, &job->views_scene))
      return unknownScene(o.views_scene);
    return -1;
  }
  job->command = MakeJob::Command::Grid;
  return checkGrid(o, &job->grid);
}

// ---------------------------------------------------------------------------
// Making the files.

// One built-in scene into one file.
int makeScene(const SceneRequest &r, int threads, bool quiet) {
  // The textured scene has its own generator and uses the first slab alone. It gets the depth flag
  // directly, whereas the other scenes have depth added in a second step after the file is
  // written.
  if (r.scene.textured) {
    const int *n = r.samples;
    if (int status = makeTexturedScene(r.out, r.scene.slabs[0], n[0], n[1], n[2], n[3], r.vq,
                                       r.depth, threads, quiet))
      return status;
    if (!quiet)
      std::printf("%s: textured, 1 slab of %d x %d x %d x %d samples%s%s\n", r.out.c_str(), n[0],
                  n[1], n[2], n[3], r.vq.enabled ? ", vector-quantised" : "",
                  r.depth ? ", with its exact depth" : "");
    return 0;
  }
  AuthorJob job;
  job.out_path = r.out;
  job.slabs = r.scene.slabs;
  job.nu = r.samples[0], job.nv = r.samples[1], job.ns = r.samples[2], job.nt = r.samples[3];
  // The job keeps a pointer into rg, and rg is set up with a pointer to the scene, so both must
  // stay alive until authorLightField() has returned.
  RayGenerator rg;
  rayGeneratorInit(rg, &r.scene.scene, threads);
  job.generator = &rg.gen;
  job.vq = r.vq;
  job.write = r.write;
  job.progress = !quiet;
  job.label = r.name.c_str();
  int status = authorLightField(job);
  // The field is on disk by now. The depth step reads that file and writes the result to the same
  // path, and is skipped if authoring failed.
  if (status == 0 && r.depth)
    status = addSceneDepth(r.scene.scene, r.out.c_str(), r.out.c_str(), threads, r.write);
  if (status == 0 && !quiet)
    std::printf("%s: %s, %zu slab%s of %d x %d x %d x %d samples%s%s\n", r.out.c_str(),
                r.name.c_str(), job.slabs.size(), job.slabs.size() == 1 ? "" : "s", job.nu, job.nv,
                job.ns, job.nt, r.vq.enabled ? ", vector-quantised" : "",
                r.depth ? ", with its exact depth" : "");
  return status;
}

// The viewer's sample light fields: the built-in scenes that have a sample file, each
// vector-quantised with the groups its scene names and given its exact depth, packed, as
// .lif (the viewer's) and .lif.zst (the web site's).
int makeSamples(const std::string &dir, int threads, bool quiet) {
  std::error_code ec;
  // A folder that already exists is not an error, and missing parent folders are made too.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    cliError("%s: cannot make the folder: %s", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const std::string &name : builtinSceneNames()) {
    SceneRequest r;
    // The result can be ignored: the name comes from the list of built-in scenes and the empty
    // samples text is not parsed, so neither usage error can arise.
    checkScene(name, "", &r);
    if (r.scene.sample_file.empty())
      continue;
    // With the folder "out" and the sample file "app.lif", this gives out/app.lif, and the
    // compressed copy below becomes out/app.lif.zst.
    r.out = dir + "/" + r.scene.sample_file;
    r.vq.enabled = true;
    r.vq.groups = r.scene.sample_vq;
    // r.depth stays false, so this first pass writes the .lif without depth. The first failure
    // ends the whole command, and files finished before it stay in the folder.
    if (int status = makeScene(r, threads, quiet))
      return status;
    // The exact depth into both files, packed:
    // .lif.zst (the web site's) and the .lif itself (the viewer's menu opens it).
    const std::string packed = r.out + ".zst";
    // Reads the plain .lif and writes the version with depth to the .zst path.
    if (int status = addSceneDepth(r.scene.scene, r.out.c_str(), packed.c_str(), threads,
                                   FieldWriteOptions{}))
      return status;
    // Writes the field that the step above left in memory, depth included, over the .lif without
    // depth. The order matters: before that step there would be no depth to write.
    if (int status = writeCurrentField(r.out, FieldWriteOptions{}))
      return status;
    if (!quiet)
      std::printf("%s and %s: with its exact depth\n", r.out.c_str(), packed.c_str());
  }
  return 0;
}

// Casts the view into a buffer in memory and then writes it as a PNG, so the output is not opened
// until the picture is complete. A failed write is reported and gives status 1.
int makeView(const ViewRequest &r, int threads) {
  std::vector<uint8_t> rgb;
  rayCastView(r.scene.scene, r.view, r.supersample, threads, &rgb);
  std::string error;
  if (!pngWriteRGB(r.out, rgb.data(), r.view.width, r.view.height, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  return 0;
}

int makeGrid(const GridRequest &r, int threads, bool quiet) {
  if (!quiet && !r.folder_note.empty())
    std::printf("%s\n", r.folder_note.c_str());
  // The import writes the output file by itself. With --depth, the step below opens that file,
  // estimates and replaces it, so the same write options are passed to both.
  int status = importGrid(r.out, r.images, r.opts, r.vq, quiet, r.write);
  if (status == 0 && r.depth) {
    // Apart from the thread count, the estimate runs with the default depth options; this command
    // offers no range, step or view of its own.
    LFDepthOptions depth;
    depth.threads = threads;
    status = depthEstimateFile(r.out, r.out, depth, quiet, r.write);
  }
  return status;
}

// Sends the checked job to its maker, and the maker's status becomes the exit status of the
// program. Usage errors have been dealt with before this point.
int run(const MakeJob &job) {
  switch (job.command) {
  case MakeJob::Command::Scene: return makeScene(job.scene, job.threads, job.quiet);
  case MakeJob::Command::Samples: return makeSamples(job.samples_dir, job.threads, job.quiet);
  case MakeJob::Command::View: return makeView(job.view, job.threads);
  case MakeJob::Command::Views: return writeGridViews(job.views_scene, job.views);
  case MakeJob::Command::Grid: return makeGrid(job.grid, job.threads, job.quiet);
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Author LIF light fields from built-in scenes or camera-grid photographs"};
  cliSetVersion(app, "lumarel-make");
  MakeOptions options;
  // The options object holds the command pointers and the text that validate() reads, so it is
  // declared here and lives until main() returns.
  addOptions(app, options);
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  MakeJob job;
  // The job is filled from the options and then used alone: run() does not look at the command
  // line again.
  if (const int status = validate(options, &job); status >= 0)
    return status;
  return run(job);
}
