"""Builds glim._glim with CMake (option GLIM_PYTHON) for setuptools.

The metadata is in pyproject.toml. The CMake build goes into setuptools'
build_temp folder; the extension it links is copied where setuptools puts
extensions. pybind11 comes from Debian's pybind11-dev (or the pybind11 Python
package's CMake files); nothing is downloaded.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# setup.cfg puts the metadata folder here.
(ROOT / "build").mkdir(exist_ok=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DGLIM_PYTHON=ON", "-DGLIM_TESTS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds pybind11-dev's files itself
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_glim", "-j", jobs], check=True)
        built = sorted((build / "python" / "glim").glob("_glim*.so"))
        if not built:
            raise RuntimeError("the CMake build made no glim/_glim extension")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[Extension("glim._glim", sources=[])], cmdclass={"build_ext": CMakeBuild})
