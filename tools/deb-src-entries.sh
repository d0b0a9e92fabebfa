#!/usr/bin/env bash
# Prints deb-src entries (deb822) for the archives this machine already installs its release
# from: every enabled "deb" entry whose suites include the release's code name, with its own
# address, suites, components and key. So source packages come from the same archive or mirror
# as the binaries, whatever the machine is set up with.
#   usage: tools/deb-src-entries.sh [APT_DIR [CODENAME]]
#   APT_DIR defaults to /etc/apt, CODENAME to VERSION_CODENAME of /etc/os-release.
set -euo pipefail
apt_dir=${1:-/etc/apt}
codename=${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[ -n "$codename" ] || { echo "deb-src-entries.sh: the release's code name is unknown" >&2; exit 2; }

deb822=()
one_line=()
for f in "$apt_dir"/sources.list.d/*.sources; do [ -f "$f" ] && deb822+=("$f"); done
for f in "$apt_dir"/sources.list "$apt_dir"/sources.list.d/*.list; do [ -f "$f" ] && one_line+=("$f"); done

entries=$(
  if ((${#deb822[@]})); then
    # Stanzas are separated by blank lines; a line starting with white space continues the
    # field before it (an inline key in Signed-By, for one).
    awk -v codename="$codename" '
      function has_word(list, word,   n, i, w) {
        n = split(list, w, /[ \t]+/)
        for (i = 1; i <= n; i++) if (w[i] == word) return 1
        return 0
      }
      function flush() {
        if (has_word(field["types"], "deb") && has_word(field["suites"], codename) &&
            tolower(field["enabled"]) != "no") {
          printf "Types: deb-src\nURIs: %s\nSuites: %s\n", field["uris"], field["suites"]
          if (field["components"] != "") printf "Components: %s\n", field["components"]
          if (signed_by != "") printf "%s\n", signed_by
          printf "\n"
        }
        split("", field); signed_by = ""; last = ""
      }
      FNR == 1 && NR != 1 { flush() }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "signed-by") signed_by = signed_by "\n" $0; next }
      {
        colon = index($0, ":")
        if (!colon) next
        last = tolower(substr($0, 1, colon - 1))
        value = substr($0, colon + 1)
        sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
        field[last] = value
        if (last == "signed-by") signed_by = "Signed-By:" (value == "" ? "" : " " value)
      }
      END { flush() }' "${deb822[@]}"
  fi
  if ((${#one_line[@]})); then
    # deb [ option=value ... ] URI SUITE [COMPONENT...]: one suite a line, so every line of an
    # address that serves the release is taken (its -updates too). Of the options only the key
    # matters for source indexes.
    awk -v codename="$codename" '
      /^[ \t]*deb[ \t]/ {
        sub(/#.*/, "")
        n = split($0, w, /[ \t]+/)
        i = (w[1] == "") ? 3 : 2
        signed_by = ""
        if (substr(w[i], 1, 1) == "[") {
          for (; i <= n; i++) {
            option = w[i]
            gsub(/[][]/, "", option)
            if (option ~ /^signed-by=/) signed_by = substr(option, 11)
            if (w[i] ~ /]$/) break
          }
          i++
        }
        components = ""
        for (j = i + 2; j <= n; j++) if (w[j] != "") components = components (components == "" ? "" : " ") w[j]
        lines++
        uri[lines] = w[i]; suite[lines] = w[i + 1]; comps[lines] = components; key[lines] = signed_by
        if (w[i + 1] == codename) serves[w[i]] = 1
      }
      END {
        for (l = 1; l <= lines; l++) {
          if (!(uri[l] in serves)) continue
          printf "Types: deb-src\nURIs: %s\nSuites: %s\n", uri[l], suite[l]
          if (comps[l] != "") printf "Components: %s\n", comps[l]
          if (key[l] != "") printf "Signed-By: %s\n", key[l]
          printf "\n"
        }
      }' "${one_line[@]}"
  fi
)
if [ -z "$entries" ]; then
  echo "deb-src-entries.sh: no deb entry for '$codename' in $apt_dir's sources; add a deb-src entry by hand" >&2
  exit 1
fi
printf '%s\n' "$entries"
