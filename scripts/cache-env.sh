# Sourced by the build scripts after they set $here. The compiler cache keys
# paths inside the checkout relative to it, so a fresh clone in another folder
# (as CI makes one) reuses what any other checkout on this machine compiled.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=true
