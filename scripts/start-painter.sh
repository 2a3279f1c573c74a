#!/usr/bin/env bash
# Sets up and builds (when needed), then starts the painter in its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/koldar
