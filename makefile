# Builds the optimised engine in one command, for testers and testing
# frameworks (OpenBench runs `make -j EXE=<path> CXX=<compiler>` in the source
# folder). CMake is the build: this only drives it.
#
#   make [-j n] [EXE=path] [CXX=g++|clang++] [JOBS=n]
#                                                the engine, at EXE (default: ./brelmor)
#   make clean                                   remove the make builds
#
# The engine is the Release build optimised from a profile of the bench, as
# tools/build/bootstrap makes it: an instrumented build runs `brelmor bench`, then
# the engine is built again from what it recorded (with clang, when
# llvm-profdata is installed; otherwise clang builds it plain). Each compiler
# has a build folder of its own, build/make-<compiler>. Tests and benchmarks
# are not built: cmake, a C++17 compiler and the Boost headers are all it
# needs. `EXE/bench`'s last line, `<nodes> nodes <nps> nps`, gives the node
# count of bench/signature.

EXE ?= brelmor
# make's built-in CXX is g++; an empty one (make CXX=) is the same.
ifeq ($(strip $(CXX)),)
CXX := g++
endif
nproc := $(shell nproc 2>/dev/null || echo 2)
# The compile jobs: JOBS when given, else make's own -j n (-j alone, no limit,
# is one a processor), else one a processor. make hands its -j to recipes
# only, in MAKEFLAGS (-jn, or -j alone), so jobs is read where a recipe uses it.
ifeq ($(origin JOBS),undefined)
hash := \#
jobs = $(shell set -- $(MAKEFLAGS); n=; \
  while [ $$$(hash) -gt 0 ]; do \
    case "$$1" in \
      (--) break ;; \
      (-j | --jobs) case "$${2:-}" in ([0-9]*) n=$$2; shift ;; (*) n=$(nproc) ;; esac ;; \
      (-j*) n=$${1$(hash)-j} ;; \
      (--jobs=*) n=$${1$(hash)--jobs=} ;; \
    esac; shift; \
  done; echo "$${n:-$(nproc)}")
else
jobs = $(JOBS)
endif

compiler := $(notdir $(firstword $(CXX)))
build := build/make-$(compiler)
config := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(firstword $(CXX))" \
          -DBRELMOR_TESTS=OFF -DBRELMOR_BENCH=OFF -DBRELMOR_PROFILE_DIR="$(CURDIR)/$(build)/profile"
# The inner builds are CMake's, with jobs of their own, not this make's
# jobserver.
cmake := env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake

.PHONY: all clean
all:
	rm -rf "$(build)/profile"
	$(cmake) -S . -B "$(build)" $(config) -DBRELMOR_PROFILE=generate
	$(cmake) --build "$(build)" --target brelmor --parallel $(jobs)
	"$(build)/brelmor" bench </dev/null >"$(build)/profile-run.txt"
	$(cmake) -S . -B "$(build)" $(config) -DBRELMOR_PROFILE=use
	$(cmake) --build "$(build)" --target brelmor --parallel $(jobs)
	@mkdir -p "$(dir $(EXE))"
	cp "$(build)/brelmor" "$(EXE)"

clean:
	rm -rf build/make-*
	@if [ -f brelmor ]; then rm -f brelmor; fi
