# Sourced by the build scripts after they set $here. The compiler cache keys
# paths inside the checkout relative to it, so a fresh clone in another folder
# (as CI makes one) reuses what any other checkout on this machine compiled.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=true
# Precompiled headers: ccache may use them when it may ignore their
# timestamps and the macros defined on the command line.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
