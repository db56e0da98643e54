// lumarel-make: authors LIF light fields, from built-in ray-cast scenes or from a grid
// of camera photographs.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png_write.h"
#include "tools/authoring/authoring.h"
#include "tools/authoring/grid_import.h"
#include "tools/authoring/ray_generator.h"
#include "tools/authoring/scene_depth.h"
#include "tools/authoring/scenes.h"
#include "tools/authoring/textured_scene.h"
#include "tools/common/cli.h"
#include "tools/common/depth_cli.h"

namespace {

int unknownScene(const std::string &name) {
  std::string names;
  for (const std::string &n : builtinSceneNames())
    names += (names.empty() ? "" : ", ") + n;
  cliError("unknown scene \"%s\" (%s)", name.c_str(), names.c_str());
  return LF_EXIT_USAGE;
}

struct VQFlags {
  bool vq = false;
  std::string tile = "2x2x2x2";
  int codewords = 16384;
  double train_frac = 0.05;
};

void addVQOptions(CLI::App *cmd, VQFlags &f) {
  cmd->add_flag("--vq", f.vq, "Vector-quantise the light field");
  cmd->add_option("--tile", f.tile, "Codeword tile UxVxSxT (powers of two)")->capture_default_str();
  cmd->add_option("--codewords", f.codewords, "Codebook size (at most 65536)")
      ->capture_default_str();
  cmd->add_option("--train-frac", f.train_frac, "Fraction of slices that trains the codebook")
      ->capture_default_str();
}

bool applyVQ(const VQFlags &f, VQSettings *vq) {
  vq->enabled = f.vq;
  vq->codewords = f.codewords;
  vq->train_frac = f.train_frac;
  if (!parseDims(f.tile, 4, vq->tile)) {
    cliError("--tile %s: expected UxVxSxT", f.tile.c_str());
    return false;
  }
  return true;
}

// One built-in scene into one file. The sample light fields are vector-quantised.
int makeScene(const std::string &name, const std::string &out, const std::string &samples,
              const VQSettings &vq, bool depth, int threads, bool quiet) {
  BuiltinScene scene;
  if (!builtinScene(name, &scene))
    return unknownScene(name);
  AuthorJob job;
  job.out_path = out;
  job.slabs = scene.slabs;
  job.nu = scene.nu, job.nv = scene.nv, job.ns = scene.ns, job.nt = scene.nt;
  if (!samples.empty()) {
    int n[4];
    if (!parseDims(samples, 4, n)) {
      cliError("--samples %s: expected NUxNVxNSxNT", samples.c_str());
      return LF_EXIT_USAGE;
    }
    job.nu = n[0], job.nv = n[1], job.ns = n[2], job.nt = n[3];
  }
  if (scene.textured) {
    if (int status =
            makeTexturedScene(out, job.nu, job.nv, job.ns, job.nt, vq, depth, threads, quiet))
      return status;
    if (!quiet)
      std::printf("%s: textured, 1 slab of %d x %d x %d x %d samples%s%s\n", out.c_str(), job.nu,
                  job.nv, job.ns, job.nt, vq.enabled ? ", vector-quantised" : "",
                  depth ? ", with its exact depth" : "");
    return 0;
  }
  RayGenerator rg;
  rayGeneratorInit(rg, &scene.scene, threads);
  job.generator = &rg.gen;
  job.vq = vq;
  job.progress = !quiet;
  job.label = name.c_str();
  int status = authorLightField(job);
  if (status == 0 && depth)
    status = addSceneDepth(scene.scene, out.c_str(), threads);
  if (status == 0 && !quiet)
    std::printf("%s: %s, %zu slab%s of %d x %d x %d x %d samples%s%s\n", out.c_str(), name.c_str(),
                job.slabs.size(), job.slabs.size() == 1 ? "" : "s", job.nu, job.nv, job.ns, job.nt,
                vq.enabled ? ", vector-quantised" : "", depth ? ", with its exact depth" : "");
  return status;
}

// The ray-cast truth of one view of a built-in scene: what the renderer's view of its
// light field approximates.
struct TruthView {
  std::string scene, out, eye, center, size;
  double fov = LF_START_FOV;
  int supersample = 3;
};

int makeView(const TruthView &t, int threads) {
  BuiltinScene scene;
  if (!builtinScene(t.scene, &scene))
    return unknownScene(t.scene);
  if (scene.textured) {
    cliError("view: the textured scene is made as a light field only (lumarel-make scene)");
    return LF_EXIT_USAGE;
  }
  LFView view; // the option values are checked already
  if (!t.eye.empty())
    cliParseVector(t.eye, view.eye);
  if (!t.center.empty())
    cliParseVector(t.center, view.center);
  if (!t.size.empty())
    cliParseSize(t.size, &view.width, &view.height);
  view.fov = t.fov;
  if (const std::string problem = cliCameraProblem(view.eye, view.center); !problem.empty()) {
    cliError("%s", problem.c_str());
    return LF_EXIT_USAGE;
  }
  std::vector<uint8_t> rgb;
  rayCastView(scene.scene, view, t.supersample, threads, &rgb);
  std::string error;
  if (!pngWriteRGB(t.out, rgb.data(), view.width, view.height, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Author LIF light fields from built-in scenes or camera-grid photographs"};
  cliSetVersion(app, "lumarel-make");
  app.require_subcommand(1);
  app.fallthrough(); // --threads and -q also after the subcommand
  int threads = 0;
  bool quiet = false;
  app.add_option("--threads", threads, "Worker threads (0: one per core)");
  app.add_flag("-q,--quiet", quiet, "No progress bar or summary");

  // scene NAME OUT.lif
  std::string scene_name, scene_out, scene_samples;
  VQFlags scene_vq;
  CLI::App *scene =
      app.add_subcommand("scene", "Ray cast a built-in scene (dragon, body, lion, test, textured)");
  scene->add_option("name", scene_name, "Scene name")->required();
  scene->add_option("out", scene_out, "Output LIF file")->required();
  scene->add_option("--samples", scene_samples, "Samples per slab NUxNVxNSxNT");
  bool scene_depth = false;
  scene->add_flag("--depth", scene_depth,
                  "Store the exact depth: the disparity of the surface each sample's ray meets");
  addVQOptions(scene, scene_vq);

  // samples DIR: the viewer's three sample light fields.
  std::string samples_dir = ".";
  CLI::App *samples = app.add_subcommand(
      "samples", "Make the viewer's sample light fields app.lif, app2.lif and app3.lif");
  samples->add_option("dir", samples_dir, "Folder to write them into")->capture_default_str();

  // grid OUT.lif --grid COLSxROWS IMAGES...
  GridOptions grid_opts;
  std::string grid_out, grid_dims, grid_size;
  std::vector<std::string> grid_images;
  VQFlags grid_vq;
  CLI::App *grid =
      app.add_subcommand("grid", "Build one slab from a grid of rectified photographs");
  grid->add_option("out", grid_out, "Output LIF file")->required();
  grid->add_option("--grid", grid_dims, "Cameras COLSxROWS; images in row-major order")->required();
  grid->add_option("images", grid_images, "PNG or JPEG views")->required();
  grid->add_option("--size", grid_size, "Resample the views to SxT pixels");
  grid->add_option("--shift", grid_opts.shift,
                   "Disparity in pixels between neighbouring views that becomes zero on the ST "
                   "plane (the focal plane)");
  grid->add_flag("--flip-rows", grid_opts.flip_rows, "The images' camera rows run bottom to top");
  grid->add_flag("--flip-cols", grid_opts.flip_cols,
                 "The images' camera columns run right to left");
  grid->add_option("--baseline", grid_opts.baseline,
                   "Width of the camera grid relative to the ST plane's width")
      ->capture_default_str();
  bool grid_depth = false;
  grid->add_flag("--depth", grid_depth,
                 "Estimate the depth of the views and store it (as lumarel-depth does)");
  addVQOptions(grid, grid_vq);

  // view NAME OUT.png: the ray-cast truth of one view.
  TruthView truth;
  CLI::App *view = app.add_subcommand(
      "view", "Ray cast a built-in scene as a pinhole camera sees it, framed as lumarel-render "
              "frames a view, to PNG: the truth a light field's views approximate");
  view->add_option("name", truth.scene, "Scene name")->required();
  view->add_option("out", truth.out, "PNG file to write (- for standard output)")->required();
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

  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;

  if (*scene) {
    VQSettings vq;
    if (!applyVQ(scene_vq, &vq))
      return LF_EXIT_USAGE;
    return makeScene(scene_name, scene_out, scene_samples, vq, scene_depth, threads, quiet);
  }
  if (*samples) {
    std::error_code ec;
    std::filesystem::create_directories(samples_dir, ec);
    if (ec) {
      cliError("%s: cannot make the folder: %s", samples_dir.c_str(), ec.message().c_str());
      return 1;
    }
    VQSettings vq;
    vq.enabled = true;
    struct Sample {
      const char *scene, *file;
    } const list[] = {{"dragon", "app.lif"}, {"body", "app2.lif"}, {"lion", "app3.lif"}};
    for (const Sample &s : list)
      if (int status =
              makeScene(s.scene, samples_dir + "/" + s.file, "", vq, false, threads, quiet))
        return status;
    return 0;
  }
  if (*view)
    return makeView(truth, threads);
  if (*grid) {
    int dims[2] = {0, 0}, size[2] = {0, 0};
    if (!parseDims(grid_dims, 2, dims)) {
      cliError("--grid %s: expected COLSxROWS", grid_dims.c_str());
      return LF_EXIT_USAGE;
    }
    grid_opts.cols = dims[0], grid_opts.rows = dims[1];
    if (!grid_size.empty() && !parseDims(grid_size, 2, size)) {
      cliError("--size %s: expected SxT", grid_size.c_str());
      return LF_EXIT_USAGE;
    }
    grid_opts.width = size[0], grid_opts.height = size[1];
    VQSettings vq;
    if (!applyVQ(grid_vq, &vq))
      return LF_EXIT_USAGE;
    int status = importGrid(grid_out, grid_images, grid_opts, vq, quiet);
    if (status == 0 && grid_depth) {
      LFDepthOptions depth;
      depth.threads = threads;
      status = depthEstimateFile(grid_out, grid_out, depth, quiet);
    }
    return status;
  }
  return 0;
}
