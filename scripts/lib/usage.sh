# What the scripts in scripts/ do with --help and with an option they do not
# know, from the comment at the top of each: its lines after "#!" are the
# script's help, and those of them that start with "scripts/" its usage.
# Sourced by each script:
#
#   source "$(dirname "$0")/lib/usage.sh"

# Prints the script's help on standard output.
usage_help() {
  sed -n '2,/^[^#]/{/^#/!d;s/^# \{0,1\}//;p}' "$0"
}

# Says that the script does not take ARGUMENTS (an option it does not know,
# or arguments it does not expect; none: some are missing) and shows its
# usage, on standard error; exits with status 2.
usage_refuse() {
  {
    if [ -z "$*" ]; then echo "$(basename "$0"): arguments are missing"
    elif [[ "$1" == -* ]]; then echo "$(basename "$0"): unknown option: $1"
    else echo "$(basename "$0"): unexpected arguments: $*"
    fi
    echo "usage:"
    usage_help | sed -n 's/^ *\(scripts\/.*\)/  \1/p' | sed 's/ \{3,\}.*//'
    echo "(scripts/$(basename "$0") --help says more)"
  } >&2
  exit 2
}
