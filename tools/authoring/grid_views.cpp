// A built-in scene's camera-grid photographs, laid out as the 4D light-field benchmark's.
#include "tools/authoring/grid_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image/pfm.h"
#include "image/png_write.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/output_file.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "tools/authoring/ray_generator.h"
#include "tools/authoring/scene_depth.h"
#include "tools/authoring/textured_scene.h"
#include "tools/common/cli.h"

namespace {

// The planes of the camera grid: the scene's first ST plane, and its UV plane shrunk to
// `baseline` of the ST plane's size about the point facing the ST plane's centre.
SlabGeometry cameraPlanes(const SlabGeometry &scene, double baseline) {
  SlabGeometry g = scene;
  double st_centre[3] = {0, 0, 0}, uv_centre[3] = {0, 0, 0};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++) {
      st_centre[i] += scene.st[6 * k + i] / 4;
      uv_centre[i] += scene.uv[6 * k + i] / 4;
    }
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++)
      g.uv[6 * k + i] = uv_centre[i] + baseline * (scene.st[6 * k + i] - st_centre[i]);
  return g;
}

// Slices of the textured scene (textured_scene.h), which has a ray tracer of its own.
struct TexturedGenerator {
  LFGenerator gen{};
  int threads = 0;
};

int texturedBlock(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                  void *user) {
  const TexturedGenerator &g = *static_cast<const TexturedGenerator *>(user);
  int n[4];
  lfSlabSampleCounts(slab, n);
  if (int64_t(out_size) != int64_t(n[2]) * n[3] * 3)
    return 0;
  return texturedSlice(texturedScene(), slab, pos->pos_u, pos->pos_v, 3, out, g.threads) ? 1 : 0;
}

double uvDistance(const SlabGeometry &g) {
  double d2 = 0;
  for (int i = 0; i < 3; i++) {
    double st = 0, uv = 0;
    for (int k = 0; k < 4; k++)
      st += g.st[6 * k + i] / 4, uv += g.uv[6 * k + i] / 4;
    d2 += (uv - st) * (uv - st);
  }
  return std::sqrt(d2);
}

} // namespace

int writeGridViews(const BuiltinScene &scene, const GridViewsJob &job) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(job.folder, ec);
  if (ec || !fs::is_directory(job.folder, ec)) {
    cliError("%s: cannot make the folder", job.folder.c_str());
    return 1;
  }
  const SlabGeometry planes = cameraPlanes(scene.slabs.at(0), job.baseline);

  // The light field of the camera plane: its sample slices are the photographs.
  const LFQuietErrors quiet;
  lfInit();
  lfBegin(1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, planes.uv);
  lfSlabGeometry(LF_ST_PLANE, planes.st);
  lfEnd();
  RayGenerator rg;
  rayGeneratorInit(rg, &scene.scene, job.threads);
  TexturedGenerator tg;
  tg.gen.block = texturedBlock;
  tg.gen.user = &tg;
  tg.threads = job.threads;
  const double attrs[] = {LF_ATTR_SAMPLES_UV, double(job.cols),  double(job.rows),
                          LF_ATTR_SAMPLES_ST, double(job.width), double(job.height),
                          LF_ATTR_FORMAT,     LF_CREATE_RGB,     LF_ATTR_END};
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs, scene.textured ? &tg.gen : &rg.gen);
  const LFSlab *slab = lfEndStatus() == 0 ? lfSlab(0) : nullptr;
  std::vector<float> disparity, confidence;
  bool known = false;
  if (slab && scene.textured) {
    known = texturedDepth(texturedScene(), slab, job.threads, &disparity);
    confidence.assign(disparity.size(), 1.0f); // the wall is everywhere behind
  } else if (slab) {
    known = sceneDepth(scene.scene, slab, job.threads, &disparity, &confidence);
  }
  if (!known) {
    cliError("%s: the scene %s cannot be photographed: %s", job.folder.c_str(), scene.name.c_str(),
             lfFailureReason());
    return 1;
  }
  const uint8_t *samples = lfSlabSamples(slab);
  const int w = job.width, h = job.height;
  const size_t slice = size_t(w) * h;
  double lo = 1e30, hi = -1e30;
  std::string error;
  for (int r = 0; r < job.rows; r++)
    for (int c = 0; c < job.cols; c++) {
      const size_t first = (size_t(c) * job.rows + r) * slice; // sample (u, v) = (c, r)
      std::vector<uint8_t> rgb(slice * 3);
      std::vector<float> disp(slice);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const size_t at = first + size_t(x) * h + y; // (s, t) = (x, y)
          std::copy_n(samples + at * 3, 3, &rgb[(size_t(y) * w + x) * 3]);
          disp[size_t(y) * w + x] = -disparity[at]; // the benchmark's sign
          if (confidence[at] > 0)
            lo = std::min(lo, -double(disparity[at])), hi = std::max(hi, -double(disparity[at]));
        }
      char name[64];
      const int k = r * job.cols + c;
      std::snprintf(name, sizeof name, "input_Cam%03d.png", k);
      if (!pngWriteRGB((fs::path(job.folder) / name).string(), rgb.data(), w, h, &error)) {
        cliError("%s", error.c_str());
        return 1;
      }
      std::snprintf(name, sizeof name, "gt_disp_lowres_Cam%03d.pfm", k);
      bool ok = pfmWrite((fs::path(job.folder) / name).string(), disp.data(), w, h, &error);
      if (ok && k == job.rows * job.cols / 2)
        ok = pfmWrite((fs::path(job.folder) / "gt_disp_lowres.pfm").string(), disp.data(), w, h,
                      &error);
      if (!ok) {
        cliError("%s", error.c_str());
        return 1;
      }
    }

  // A focal length, sensor and focus distance (the planes' distance, as metres) whose
  // baseline gives the light field's disparity at infinity, as the benchmark computes it:
  // baseline x focal length / focus distance / sensor size x the longer side.
  const double focal_mm = 100, sensor_mm = 35, focus_m = uvDistance(planes);
  const double infinity = lfDisparityUnit(slab);
  const double baseline_mm = infinity * focus_m * 1000 * sensor_mm / (focal_mm * std::max(w, h));
  const fs::path cfg = fs::path(job.folder) / "parameters.cfg";
  std::ostringstream out;
  out << "[intrinsics]\nimage_resolution_x_px = " << w << "\nimage_resolution_y_px = " << h
      << "\nfocal_length_mm = " << focal_mm << "\nsensor_size_mm = " << sensor_mm
      << "\nfstop = 100\n\n[extrinsics]\nnum_cams_x = " << job.cols << "\nnum_cams_y = " << job.rows
      << "\nbaseline_mm = " << cliNumber(baseline_mm)
      << "\nfocus_distance_m = " << cliNumber(focus_m) << "\n\n[meta]\ndisp_min = " << cliNumber(lo)
      << "\ndisp_max = " << cliNumber(hi) << "\ndepth_map_scale = 1\n";
  const std::string text = out.str();
  char reason[1024];
  if (!lfWriteWholeFile(cfg.string().c_str(), text.data(), text.size(), reason, sizeof reason)) {
    cliError("%s", reason);
    return 1;
  }
  return 0;
}
