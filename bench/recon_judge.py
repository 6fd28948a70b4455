#!/usr/bin/env python3
"""The judge of frames for 3D reconstruction: COLMAP (CPU SIFT, sequential matching, mapper)
over the same count of frames chosen several ways from one rendered walk-around.

Usage: recon_judge.py ROOT WORK VISTREL_CLI

The walk is rendered by POV-Ray from bench/recon_scene.pov at 480x270 and 25 fps (12 s), once:
the frames are kept in WORK/frames, keyed by the scene's text. Every third moving frame then gets
a horizontal shake blur from FFmpeg. Prints one line per selection:
  SELECTION registered=N/COUNT points=P error=E
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys

FRAMES = 300
COUNT = 20
FPS = 25


def angle(frame):
    """Degrees round the scene at `frame`, as the scene moves its camera."""
    if frame < 100:
        return frame * 0.1
    if frame < 160:
        return 10.0
    return 10 + (frame - 160) * 330 / 140


def shaken(frame):
    """The frames the shake blurs: every third moving frame."""
    return (frame < 100 or frame >= 160) and frame % 3 == 1


def run(*command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   **kwargs)


def render(root, work):
    scene = os.path.join(root, "bench", "recon_scene.pov")
    key = hashlib.sha256(open(scene, "rb").read()).hexdigest()[:12]
    frames = os.path.join(work, "frames-" + key)
    if not os.path.isfile(os.path.join(frames, f"frame{FRAMES - 1:03d}.png")):
        shutil.rmtree(frames, ignore_errors=True)
        os.makedirs(frames)
        run("povray", "+I" + scene, "+O" + os.path.join(frames, "frame.png"), "+W480", "+H270",
            "+KFI0", f"+KFF{FRAMES - 1}", "-D", "+A0.3", "+WT2")
    video = os.path.join(work, "walk.mp4")
    blur = "gblur=sigma=6:sigmaV=0.3:enable='(lt(n\\,100)+gte(n\\,160))*eq(mod(n\\,3)\\,1)'"
    run("ffmpeg", "-y", "-framerate", str(FPS), "-i", os.path.join(frames, "frame%03d.png"),
        "-vf", blur, "-c:v", "libx264", "-crf", "14", "-g", "25", "-pix_fmt", "yuv420p", video)
    assert len(os.listdir(frames)) == FRAMES, frames
    return video


def take_frames(video, frames, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    chosen = "+".join(f"eq(n\\,{n})" for n in frames)
    run("ffmpeg", "-i", video, "-vf", f"select='{chosen}'", "-fps_mode", "vfr",
        os.path.join(folder, "image%03d.png"))


def by_vistrel(cli, root, video, folder, settings):
    """The images vistrel-cli writes with `settings`, moved into `folder`."""
    work = os.path.dirname(video)
    out = os.path.join(work, "walk - extracted images")
    shutil.rmtree(out, ignore_errors=True)
    with open(os.path.join(work, "settings.json"), "w") as file:
        file.write("{}")
    arguments = [cli, "--settings", os.path.join(work, "settings.json"), "--quiet",
                 "--ffmpeg", os.path.join(root, "tests", "support", "ffmpeg9"),
                 "--ffprobe", os.path.join(root, "tests", "support", "ffprobe9"),
                 "--set", "use_gpu=false", "--set", "output_format=png"]
    for setting in settings:
        arguments += ["--set", setting]
    run(*arguments, video)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.move(out, folder)


def judge(folder):
    """COLMAP's registered images, points and mean reprojection error of its largest model."""
    database = folder + ".db"
    models = folder + ".sparse"
    if os.path.exists(database):
        os.remove(database)
    shutil.rmtree(models, ignore_errors=True)
    os.makedirs(models)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run("colmap", "feature_extractor", "--database_path", database, "--image_path", folder,
        "--SiftExtraction.use_gpu", "0", "--ImageReader.single_camera", "1", env=environment)
    run("colmap", "sequential_matcher", "--database_path", database,
        "--SiftMatching.use_gpu", "0", env=environment)
    run("colmap", "mapper", "--database_path", database, "--image_path", folder,
        "--output_path", models, env=environment)
    best = (0, 0, 0.0)
    for model in sorted(os.listdir(models)):
        analysed = subprocess.run(["colmap", "model_analyzer", "--path",
                                   os.path.join(models, model)],
                                  capture_output=True, text=True, env=environment)
        text = analysed.stdout + analysed.stderr
        found = lambda pattern: re.search(pattern, text)
        registered = found(r"Registered images: (\d+)")
        points = found(r"Points: (\d+)")
        error = found(r"Mean reprojection error: ([0-9.]+)")
        if registered and int(registered.group(1)) > best[0]:
            best = (int(registered.group(1)), int(points.group(1)), float(error.group(1)))
    return best


def main():
    root, work, cli = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    video = render(root, work)
    selections = []
    # What users do today: every 15th frame.
    uniform = os.path.join(work, "uniform")
    take_frames(video, range(0, FRAMES, FRAMES // COUNT), uniform)
    selections.append(("uniform every 15th frame", uniform))
    # Vistrel's interval mode, the sharpest frame near each time.
    sharpest = os.path.join(work, "interval_sharpest")
    by_vistrel(cli, root, video, sharpest,
               [f"interval={FRAMES / FPS / COUNT}", "pick_sharpest=true"])
    selections.append(("Vistrel interval 0.6 s, sharpest", sharpest))
    # The reference of what spacing by motion can give: the camera's own path, shaken frames left
    # out, each image the unshaken frame nearest its share of the way round.
    total = angle(FRAMES - 1)
    steady = [n for n in range(FRAMES) if not shaken(n)]
    spaced = []
    for k in range(COUNT):
        nearest = min(steady, key=lambda n: abs(angle(n) - total * k / (COUNT - 1)))
        if nearest not in spaced:
            spaced.append(nearest)
    path = os.path.join(work, "by_camera_path")
    take_frames(video, spaced, path)
    selections.append(("spaced by the camera's path, unshaken", path))
    # The mode, on the video alone.
    mode = os.path.join(work, "reconstruction_mode")
    by_vistrel(cli, root, video, mode,
               ["extract_mode=3D reconstruction", f"reconstruction_images={COUNT}"])
    selections.append(("Vistrel 3D reconstruction mode", mode))
    for name, folder in selections:
        count = len([f for f in os.listdir(folder) if f.endswith(".png")])
        registered, points, error = judge(folder)
        print(f"{name}: registered={registered}/{count} points={points} error={error:.3f}px")


if __name__ == "__main__":
    main()
