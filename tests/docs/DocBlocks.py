#!/usr/bin/env python3
"""Builds or runs every code block of the given Markdown files exactly as printed.

A block is fenced; its info string is a language, then attributes:
  file=PATH     the block is the repository's file PATH, whole and byte for byte
  excerpt=PATH  the block's lines stand in PATH one after the other, as they are
  setup         (sh only) sets up the machine and runs this very suite: not run here
Languages:
  sh     each block a `bash -euo pipefail` of its own, in the order of the file, in a scratch
         tree: the repository's top-level entries and the build tree, as `build`, linked into
         it; HOME a scratch directory; the build's dotlume-render first on PATH. A command that
         writes under a linked folder writes into the repository: they write where they run
  json   a description: dotlume-render must render it
  cpp    the block's #include lines at the top of a file and the rest of it the body of main(),
         or, with a main() of its own, the block as it stands; built against the installed
         package (Dotlume::Dotlume, Dotlume::Image when it includes Image/, Dotlume::Devices
         when it includes Devices/) and run. A block that includes the Qt host is built, not run (it opens a window)
  cmake  after project(), with an executable for each target it links; configured and built
         against the installed package
  python a program of its own, run by this interpreter in the scratch tree with the build's
         package on PYTHONPATH; it and sh blocks that set PYTHONPATH are skipped in a build
         without the module
  text   output, formulas and notation, not run
Any other language, a fence without one, or a block indented instead of fenced is an error, so
that nothing shown as code escapes the test. Blocks that need the Qt host are skipped in a build
without it, and those that build the web playground on a machine without emscripten.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

LANGUAGES = {"sh", "json", "cpp", "cmake", "python", "text"}


class Block:
    def __init__(self, doc, line, info, text):
        words = info.split()
        self.doc, self.line, self.text = doc, line, text
        self.lang = words[0] if words else ""
        self.attrs = {}
        for w in words[1:]:
            key, _, value = w.partition("=")
            self.attrs[key] = value

    def where(self):
        return f"{self.doc}:{self.line}"

    def needs_python(self):
        return self.lang == "python" or "PYTHONPATH=" in self.text

    def needs_qt(self):
        return ("QtHost/" in self.text or "Dotlume::Qt" in self.text or "COMPONENTS Qt" in self.text or
                "dotlume-view" in self.text)

    def needs_emscripten(self):
        return "--preset web" in self.text or "emcmake" in self.text


def read_blocks(source, doc, failures):
    blocks = []
    lines = (source / doc).read_text(encoding="utf-8").split("\n")
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            start = i
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if i == len(lines):
                failures.append(f"{doc}:{start + 1}: a fence that never closes")
            blocks.append(Block(doc, start + 1, line[3:].strip(), "\n".join(body) + "\n"))
            previous_blank = False
        elif previous_blank and (line.startswith("    ") or line.startswith("\t")) and line.strip():
            failures.append(f"{doc}:{i + 1}: an indented code block; fence it and name its language")
            while i + 1 < len(lines) and (lines[i + 1].startswith("    ") or not lines[i + 1].strip()):
                i += 1
        else:
            previous_blank = not line.strip()
        i += 1
    return blocks


def run(command, failures, block, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=600, **kwargs)
    if result.returncode != 0:
        failures.append(f"{block.where()}: {' '.join(map(str, command))} exited {result.returncode}\n"
                        f"{block.text}--- output:\n{result.stdout}")
        return False
    return True


def check_quote(block, source, failures):
    if "file" in block.attrs:
        path = source / block.attrs["file"]
        if not path.is_file() or path.read_text(encoding="utf-8") != block.text:
            failures.append(f"{block.where()}: the block is not {block.attrs['file']} as it stands")
    if "excerpt" in block.attrs:
        path = source / block.attrs["excerpt"]
        whole = path.read_text(encoding="utf-8").split("\n") if path.is_file() else []
        part = block.text.rstrip("\n").split("\n")
        if not any(whole[k:k + len(part)] == part for k in range(len(whole))):
            failures.append(f"{block.where()}: the block is no excerpt of {block.attrs['excerpt']}")


def as_program(block):
    if re.search(r"\bint\s+main\s*\(", block.text):
        return block.text
    lines = block.text.split("\n")
    includes = [l for l in lines if l.startswith("#include")]
    body = [l for l in lines if not l.startswith("#include")]
    return "\n".join(includes) + "\n\nint main()\n{\n" + "\n".join("    " + l if l else l for l in body) + "}\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True, type=Path)
    ap.add_argument("--build", required=True, type=Path)
    ap.add_argument("--render", required=True, type=Path)
    ap.add_argument("--prefix", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--generator", required=True)
    ap.add_argument("--config", default="RelWithDebInfo")
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--cxx-flags", default="")
    ap.add_argument("--link-flags", default="")
    ap.add_argument("--with-qt", default="0")
    ap.add_argument("docs", nargs="+")
    a = ap.parse_args()
    with_qt = a.with_qt not in ("0", "", "OFF", "FALSE")
    failures = []

    shutil.rmtree(a.work, ignore_errors=True)
    a.work.mkdir(parents=True)
    # Programs built by the blocks themselves get the compiler and flags of the build, which a
    # sanitizer build needs to link its library; python3 is this interpreter, the module's.
    python_dir = Path(sys.executable).parent
    env = dict(os.environ, CXX=a.cxx, CXXFLAGS=a.cxx_flags, LDFLAGS=a.link_flags,
               PATH=f"{a.render.parent}{os.pathsep}{python_dir}{os.pathsep}{os.environ.get('PATH', '')}")
    # A module built with a sanitizer loads only into an interpreter built with it.
    with_python = (a.build / "python" / "dotlume").is_dir() and "-fsanitize=" not in a.cxx_flags
    # The page's WebAssembly takes no sanitizer: a sanitizer build leaves it to the plain one.
    with_web = shutil.which("emcmake") is not None and "-fsanitize=" not in a.cxx_flags
    cmake_args = ["-G", a.generator, f"-DCMAKE_BUILD_TYPE={a.config}", f"-DCMAKE_PREFIX_PATH={a.prefix}",
                  f"-DCMAKE_CXX_COMPILER={a.cxx}", f"-DCMAKE_CXX_FLAGS={a.cxx_flags}",
                  f"-DCMAKE_EXE_LINKER_FLAGS={a.link_flags}"]

    programs = []  # (block, file name, run it)
    for d, doc in enumerate(a.docs):
        tree = a.work / f"tree{d}"
        home = a.work / f"home{d}"
        tree.mkdir()
        home.mkdir()
        for entry in a.source.iterdir():
            if entry.name != ".git" and not entry.name.startswith("build"):
                (tree / entry.name).symlink_to(entry)
        (tree / "build").symlink_to(a.build)
        for n, block in enumerate(read_blocks(a.source, doc, failures)):
            if block.lang not in LANGUAGES:
                failures.append(f"{block.where()}: a block of language '{block.lang}', which is not run")
                continue
            check_quote(block, a.source, failures)
            if (block.lang == "text" or (block.needs_qt() and not with_qt) or
                    (block.needs_python() and not with_python) or
                    (block.needs_emscripten() and not with_web)):
                continue
            if block.lang == "sh" and "setup" not in block.attrs:
                run(["bash", "-euo", "pipefail", "-c", block.text], failures, block, cwd=tree,
                    env=dict(env, HOME=str(home)))
            elif block.lang == "python":
                run([sys.executable, "-c", block.text], failures, block, cwd=tree,
                    env=dict(env, HOME=str(home), PYTHONPATH=str(a.build / "python")))
            elif block.lang == "json":
                path = a.work / f"doc{d}-block{n}.json"
                path.write_text(block.text, encoding="utf-8")
                run([a.render, "--png", a.work / f"doc{d}-block{n}.png", path], failures, block)
            elif block.lang == "cpp" and "file" not in block.attrs and "excerpt" not in block.attrs:
                name = f"doc{d}_block{n}"
                (a.work / "programs").mkdir(exist_ok=True)
                (a.work / "programs" / f"{name}.cpp").write_text(as_program(block), encoding="utf-8")
                programs.append((block, name, not block.needs_qt()))
            elif block.lang == "cmake":
                project = a.work / f"doc{d}-cmake{n}"
                project.mkdir()
                (project / "main.cpp").write_text("int main() { return 0; }\n")
                targets = sorted(set(re.findall(r"target_link_libraries\(\s*(\w+)", block.text)))
                (project / "CMakeLists.txt").write_text(
                    "cmake_minimum_required(VERSION 3.21)\nproject(DocBlock LANGUAGES CXX)\n" +
                    "".join(f"add_executable({t} main.cpp)\n" for t in targets) + block.text)
                if run(["cmake", "-S", project, "-B", project / "build", *cmake_args], failures, block):
                    run(["cmake", "--build", project / "build"], failures, block)

    if programs:
        project = a.work / "programs"
        lines = ["cmake_minimum_required(VERSION 3.21)", "project(DocPrograms LANGUAGES CXX)",
                 "find_package(Dotlume 0.1 REQUIRED)"]
        for block, name, _ in programs:
            lines.append(f"add_executable({name} {name}.cpp)")
            libraries = ["Dotlume::Qt" if block.needs_qt() else "Dotlume::Dotlume"]
            if '"Image/' in block.text:
                libraries.append("Dotlume::Image")
            if '"Devices/' in block.text:
                libraries.append("Dotlume::Devices")
            lines.append(f"target_link_libraries({name} PRIVATE {' '.join(libraries)})")
        (project / "CMakeLists.txt").write_text("\n".join(lines) + "\n")
        first = programs[0][0]
        if run(["cmake", "-S", project, "-B", project / "build", *cmake_args], failures, first):
            for block, name, runs in programs:
                if run(["cmake", "--build", project / "build", "--target", name], failures, block) and runs:
                    run([project / "build" / name], failures, block, cwd=project)

    for f in failures:
        print(f, file=sys.stderr)
    print(f"{len(failures)} failures" if failures else "every block runs as printed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
