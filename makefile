# Builds the optimised engine in one command, for testers and testing
# frameworks (OpenBench runs `make -j EXE=<path> CXX=<compiler>` in the source
# folder). CMake is the build: this only drives it.
#
#   make [EXE=path] [CXX=g++|clang++] [JOBS=n]   the engine, at EXE (default: ./brelmor)
#   make clean                                   remove the make builds
#
# The engine is the Release build optimised from a profile of the bench, as
# tools/bootstrap makes it: an instrumented build runs `brelmor bench`, then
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
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

compiler := $(notdir $(firstword $(CXX)))
build := build/make-$(compiler)
config := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(firstword $(CXX))" \
          -DBRELMOR_TESTS=OFF -DBRELMOR_BENCH=OFF -DBRELMOR_PROFILE_DIR="$(CURDIR)/$(build)/profile"
# The inner builds take their jobs from JOBS, not from this make's -j.
cmake := env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake

.PHONY: all clean
all:
	rm -rf "$(build)/profile"
	$(cmake) -S . -B "$(build)" $(config) -DBRELMOR_PROFILE=generate
	$(cmake) --build "$(build)" --target brelmor --parallel $(JOBS)
	"$(build)/brelmor" bench </dev/null >"$(build)/profile-run.txt"
	$(cmake) -S . -B "$(build)" $(config) -DBRELMOR_PROFILE=use
	$(cmake) --build "$(build)" --target brelmor --parallel $(JOBS)
	@mkdir -p "$(dir $(EXE))"
	cp "$(build)/brelmor" "$(EXE)"

clean:
	rm -rf build/make-*
	@if [ -f brelmor ]; then rm -f brelmor; fi
