# Groups /proc/PID/smaps by what is mapped: each library, fonts, the font cache, ICU data, the heap,
# other anonymous memory, X shared memory, stacks. Prints RSS and PSS in kB, largest first.
# Usage: awk -f smaps_groups.awk /proc/PID/smaps
function group(name) {
  if (name == "") return "anonymous (malloc arenas, mmap)"
  if (name == "[heap]") return "[heap] (brk)"
  if (name ~ /^\[stack/) return "stacks"
  if (name ~ /^\[(vdso|vvar|vsyscall)\]/) return "kernel pages"
  if (name ~ /libicudata/) return "ICU data (libicudata)"
  if (name ~ /^\/usr\/share\/fonts|\.tt[fc]$|\.otf$/) return "font files"
  if (name ~ /fontconfig/) return "fontconfig cache"
  if (name ~ /^\/SYSV|^\/dev\/shm|memfd:/) return "shared memory (X image, memfd)"
  if (name ~ /\/usr\/lib\/locale|locale-archive/) return "locale archive"
  if (name ~ /\.so/) { sub(/.*\//, "", name); sub(/\.so.*/, "", name); return "lib " name }
  sub(/.*\//, "", name)
  return "file " name
}
/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : ""; for (i = 7; i <= NF; i++) name = name " " $i; g = group(name); next }
/^Rss:/ { rss[g] += $2; total_rss += $2 }
/^Pss:/ { pss[g] += $2; total_pss += $2 }
END {
  for (g in rss) printf "%8d %8d  %s\n", rss[g], pss[g], g | "sort -rn"
  close("sort -rn")
  printf "%8d %8d  total\n", total_rss, total_pss
}
