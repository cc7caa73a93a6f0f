#!/bin/sh
# Runs whole print jobs with the real program under the running X server
# (start it with tests/support/with_xvfb.py): the save dialog is answered with xdotool, once
# by typing a path and Return, once with Escape.
#
# usage: print_job_e2e.sh real|fake|locale PAPERLARK ENGINE [SAMPLE_JOB_TOOL [SHIM]]
#   real: ENGINE is libzizi.so; the pages are EMF files written by the
#         sample job tool; the PDF is checked with qpdf and pdfinfo.
#   fake: ENGINE is a fake engine library; the pages hold their bounds as
#         text, and the fake writes a one-line stand-in for the PDF.
#   locale: as real, the saved job run under LANG=C, de_DE.UTF-8 and
#         fr_FR.UTF-8 (those that exist) with SHIM preloaded (a fixed clock
#         and fixed random bytes): the PDFs must be the same byte for byte.
# Exit 77 (skipped) when the engine lacks a function the job needs.
# With PRINT_JOB_KEEP set to a folder, the saved PDF is copied there.
# With PRINT_JOB_RUNTIME_LIBDIR set (the library folder relative to the
# prefix), PAPERLARK and ENGINE are an installation's: they are copied into
# a prefix that holds the program and the engine's SONAME file only, as a
# runtime package ships them, and run from there.
set -u
mode=$1 paperlark=$2 engine=$3 sample=${4:-} shim=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

need="pdfNewPDF pdfDeletePDF pdfSetOnErrorProc pdfSetCompressionFilter pdfSetCompressionLevel
pdfSetJPEGQuality pdfSetResolution pdfSetColorSpace pdfSetMetaConvFlags pdfSetPageCoords pdfSetPageMode
pdfSetPageLayout pdfSetPageFormat pdfCreateNewPDFA pdfSetDocInfoA pdfAppend pdfGetLogMetafileSize
pdfSetOrientationEx pdfGetPageWidth pdfGetPageHeight pdfInsertMetafile pdfEndPage pdfCloseFile"
exports=$(nm -D --defined-only "$engine" | awk '{print $3}')
missing=""
for f in $need; do
  echo "$exports" | grep -qx "$f" || missing="$missing $f"
done
if [ -n "$missing" ]; then
  echo "skipped: $(basename "$engine") does not export:$missing"
  exit 77
fi
if [ "$mode" != fake ] && [ ! -x "$sample" ]; then
  echo "skipped: no sample job tool to write EMF pages"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A signal ends the script through its EXIT trap, so the folder goes then too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Each home has a desktop folder, where the save dialog opens, and the
# program starts in its home: the dialog shows a folder of the job's own,
# whichever folder the test runs from. (In a folder its user cannot read,
# the dialog puts up an untitled error box of its own, which takes the keys
# meant for the dialog.)
mkdir -p "$work/app" "$work/bin" "$work/home/Desktop"
# The program finds the engine (by its SONAME) beside itself, or in the
# library folder of its prefix.
if [ -n "${PRINT_JOB_RUNTIME_LIBDIR:-}" ]; then
  mkdir -p "$work/prefix/bin" "$work/prefix/$PRINT_JOB_RUNTIME_LIBDIR"
  app="$work/prefix/bin/paperlark"
  cp "$paperlark" "$app"
  cp -L "$engine" "$work/prefix/$PRINT_JOB_RUNTIME_LIBDIR/libzizi.so.1"
else
  app="$work/app/paperlark"
  cp "$paperlark" "$app"
  cp "$engine" "$work/app/libzizi.so.1"
fi
cat > "$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >> "$work/opened.txt"
STUB
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory

app_env="" as_user="" app_home="$work/home"
passed=0 failed=0
# Every wait is bounded by the clock. One case (one run of the program) has
# PRINT_JOB_LIMIT seconds for all it waits on: an AddressSanitizer build run
# as another user on a busy machine takes minutes where an idle release
# build takes seconds. The whole job has PRINT_JOB_TOTAL seconds (below the
# test's own timeout): a case that would pass it is cut short, and the cases
# after it are not run. A wait that runs out prints the case and the step,
# the program is ended and the next case runs.
limit=${PRINT_JOB_LIMIT:-240}
job_start=$(date +%s)
job_deadline=$((job_start + ${PRINT_JOB_TOTAL:-1200}))
# A key that brings no answer within this many seconds was lost; an
# answer takes a second or two even on a busy machine.
resend=30
# Test seam: each time a save dialog is found, the focus moves to the root window before the first key,
# and the pointer leaves the dialog (with the focus on the root window, keys go to the window under the
# pointer), so that the keys are lost.
focus_loss=${PRINT_JOB_FOCUS_LOSS:-}
# Test seam: the cases named here (as "2 10-empty") never get their keys, so they stall.
stall=${PRINT_JOB_STALL:-}
case_id="" stalled="" lose_focus="" skipped=""

begin_case() {  # begin_case ID NAME: the case's waits share its bound from now
  case_id=$1 case_name=$2 case_failed=$failed stalled="" skipped=""
  case_start=$(date +%s)
  deadline=$((case_start + limit))
  [ "$deadline" -gt "$job_deadline" ] && deadline=$job_deadline
  if [ "$case_start" -ge "$job_deadline" ]; then
    # Failed once, without starting the program or judging its checks.
    skipped=1 failed=$((failed + 1))
    echo "FAILED: case $case_id ($case_name) not run: the job's $((job_deadline - job_start)) s are spent"
    return
  fi
  held_back=""
  case " $stall " in *" $case_id "*) held_back=1; echo "case $case_id ($case_name): its keys are held back" ;; esac
}

end_case() {  # prints the case's verdict and time as it ends
  verdict=passed
  [ "$failed" -gt "$case_failed" ] && verdict=failed
  echo "case $case_id ($case_name): $verdict in $(($(date +%s) - case_start)) s"
  skipped=""
}

# over STEP: true once the case's time is spent. The first step that runs
# out is printed with what the display shows, and fails the case; the
# later waits of the case end at once.
over() {
  [ -n "$stalled" ] && return 0
  [ "$(date +%s)" -lt "$deadline" ] && return 1
  stalled=$1
  failed=$((failed + 1))
  echo "FAILED: case $case_id ($case_name) stalled after $(($(date +%s) - case_start)) s waiting for $1"
  show_display
  return 0
}

# show_display: the window that has the keyboard and the windows shown;
# with PRINT_JOB_KEEP set, a picture of the display is kept there.
show_display() {
  echo "  keyboard focus: $(xdotool getwindowfocus -f 2>/dev/null)"
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "  window $w: \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { print $2 }')"
  done
  if [ -n "${PRINT_JOB_KEEP:-}" ]; then
    mkdir -p "$PRINT_JOB_KEEP" && import -window root "$PRINT_JOB_KEEP/stall-$case_id.png" 2>/dev/null &&
      echo "  picture: $PRINT_JOB_KEEP/stall-$case_id.png"
  fi
}

left() {  # the seconds left to the case
  n=$((deadline - $(date +%s)))
  [ "$n" -gt 0 ] && echo "$n" || echo 0
}

check() {  # check TEXT COMMAND...: one assertion; a failed one shows what its command said
  [ -n "$skipped" ] && return
  text=$1; shift
  if said=$("$@" 2>&1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $text"
    [ -n "$said" ] && printf '%s\n' "$said" | tail -n 12 | sed 's/^/  /'
  fi
}

# What checks look at is read inside check, so that a case not run reads
# nothing (and prints nothing).
no_files() { [ -z "$(ls "$1")" ]; }                        # no_files FOLDER: none left, or no folder
pages_are() { [ "$(qpdf --show-npages "$1")" = "$2" ]; }  # pages_are PDF COUNT
none_named() { [ -z "$(find "$1" -name "$2")" ]; }        # none_named FOLDER PATTERN
mode_is() { [ "$(stat -c %a "$1")" = "$2" ]; }            # mode_is FILE MODE
holds() { [ "$(cat "$1")" = "$2" ]; }                     # holds FILE TEXT

spool() {  # spool FOLDER [KIND]: writes a job there and prints its list file
  if [ -n "$skipped" ]; then
    echo "$1/job.lst"
  elif [ "$mode" != fake ]; then
    "$sample" "$@"
  else
    mkdir -p "$1"
    printf '0 0 800 1100\n' > "$1/page1.emf"
    printf '0 0 1100 800\n' > "$1/page2.emf"
    printf '%s\r\n%s\r\n' "$1/page1.emf" "$1/page2.emf" > "$1/job.lst"
    echo "$1/job.lst"
  fi
}

keys() {  # keys XDOTOOL-ARGS...: sends keys, unless the case is held back
  [ -n "$held_back" ] && return
  if [ -n "$lose_focus" ]; then
    lose_focus=""
    xdotool mousemove 0 0 windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n 1)" 2>/dev/null
  fi
  xdotool "$@"
}

# window_named NAME: the first visible window whose name matches NAME, or
# nothing. A window that GTK destroys while xdotool walks the tree makes
# that one search die with BadWindow; the callers search again.
window_named() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

visible() {  # visible WINDOW: true while the window is shown
  xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$1"
}

running() { kill -0 "$pid" 2>/dev/null; }

# await_window NAME STEP: sets $window to the window named NAME once it
# shows; false when the case's time runs out or the program ends first.
await_window() {
  [ -n "$skipped" ] && return 1
  while :; do
    window=$(window_named "$1")
    [ -n "$window" ] && return 0
    running || { echo "case $case_id ($case_name): the program ended before $2"; return 1; }
    over "$2" && return 1
    sleep 0.2
  done
}

# focus WINDOW STEP: gives the window the keyboard and waits until it has
# it. Without a window manager a new window does not take the focus itself;
# keys sent before it has it go to the window under the pointer, or are
# lost while the focus moves.
focus() {
  while [ "$(xdotool getwindowfocus 2>/dev/null)" != "$1" ]; do
    over "$2" && return 1
    visible "$1" || { echo "case $case_id ($case_name): the window closed before $2"; return 1; }
    xdotool windowfocus "$1" 2>/dev/null
    sleep 0.1
  done
}

await_dialog() {  # await_dialog: sets $dialog to the save dialog once it shows and has the keyboard
  await_window '^Save As$' "the save dialog" || return 1
  dialog=$window lose_focus=$focus_loss
  focus "$dialog" "the save dialog to take the keyboard"
}

# enter_name TEXT: types TEXT into the save dialog's name entry until the
# entry holds it. Selecting the whole entry makes it the X selection, which
# the program hands out from its event loop once it has taken the keys
# before; keys lost on the way are typed again.
enter_name() {
  while :; do
    focus "$dialog" "the save dialog to take the keyboard" || return 1
    keys key --clearmodifiers ctrl+a
    keys type --delay 20 "$1"
    keys key --clearmodifiers ctrl+a
    held=$(/usr/bin/python3 "$here/../support/x_selection.py" "$(left)")
    [ "$held" = "$1" ] && return 0
    over "the name entry to hold the name typed" && return 1
    [ -n "$held_back" ] || echo "case $case_id ($case_name): the name entry held \"$held\"; typed again"
    sleep 0.5
  done
}

# The windows by which the save dialog answers a name, besides closing.
answers='^(Cannot Save Here|Confirm Save As|Name Is a Folder|File Name Too Long|Error)$'

shown() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }

# submit: Return in the save dialog once its entry holds the name, then
# waits for the answer: a box, or the dialog gone. When none comes within
# a while, and the program has taken every key sent (it hands out the
# selection), the Return was lost: it is sent once more, unless a window
# came meanwhile (a late box would take it).
submit() {
  before=$(shown)
  keys key --clearmodifiers Return
  again=$(($(date +%s) + resend))
  while running && visible "$dialog" && [ -z "$(window_named "$answers")" ]; do
    over "the save dialog to answer the name" && return 1
    if [ -n "$again" ] && [ "$(date +%s)" -ge "$again" ]; then
      again=""
      /usr/bin/python3 "$here/../support/x_selection.py" "$(left)" >/dev/null
      if [ -n "$(window_named "$answers")" ] || ! visible "$dialog"; then
        continue
      elif [ "$(shown)" != "$before" ]; then
        echo "case $case_id ($case_name): no answer to the Return, but another window came; no Return sent again"
        show_display
      elif [ -z "$held_back" ] && focus "$dialog" "the save dialog to take the keyboard again"; then
        echo "case $case_id ($case_name): no answer to the Return in the save dialog; sent once more"
        keys key --clearmodifiers Return
      fi
    else
      sleep 0.2
    fi
  done
}

# press WINDOW KEY STEP: gives the window the keyboard, sends KEY and waits
# until the window closes; a key that brings nothing within a while is
# sent once more.
press() {
  focus "$1" "$3 to take the keyboard" || return 1
  keys key --clearmodifiers "$2"
  again=$(($(date +%s) + resend))
  while running && visible "$1"; do
    over "$3 to close after $2" && return 1
    if [ -n "$again" ] && [ "$(date +%s)" -ge "$again" ]; then
      again=""
      if [ -z "$held_back" ] && focus "$1" "$3 to take the keyboard again"; then
        echo "case $case_id ($case_name): $3 did not close; $2 sent once more"
        keys key --clearmodifiers "$2"
      fi
    else
      sleep 0.2
    fi
  done
}

start() {  # start LIST: starts the program in its user's home; sets $pid
  [ -n "$skipped" ] && { true & pid=$!; return; }
  (cd "$app_home" && exec $as_user env $app_env "$app" "$1") 2>"$work/stderr.txt" &
  pid=$!
}

# run_job LIST ACTION...: starts the program, waits for the save dialog,
# runs the action and waits (bounded) for the program to end; sets $status.
run_job() {
  start "$1"; shift
  [ -z "$skipped" ] && await_dialog && "$@"
  end_job
}

# end_job: waits (bounded) for the program $pid to end, and ends it when
# the case's time is spent; sets $status.
end_job() {
  [ -n "$skipped" ] && { wait "$pid"; status=125; return; }
  while running; do
    over "the program to end" && break
    sleep 0.2
  done
  if running; then
    kill "$pid" 2>/dev/null
    t=$(($(date +%s) + 10))
    while running && [ "$(date +%s)" -lt "$t" ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt"
}

save_as() {  # save_as NAME: the name typed and confirmed in the save dialog
  enter_name "$1" && submit
}

if [ "$mode" = locale ]; then
  # The same job under each locale, from the same spool folder to the same
  # name, so that nothing but the locale differs.
  [ -r "$shim" ] || { echo "skipped: no clock and random shim"; exit 77; }
  locales="C"
  for l in de_DE.UTF-8 fr_FR.UTF-8; do
    LC_ALL=$l locale 2>&1 | grep -q "Cannot set" || locales="$locales $l"
  done
  [ "$locales" = C ] && { echo "skipped: neither de_DE.UTF-8 nor fr_FR.UTF-8 can be made here"; exit 77; }
  # An ASan build checks that its runtime comes first; the shim must.
  asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  out="$work/out/Locale Job.pdf"
  mkdir -p "$work/out"
  for l in $locales; do
    begin_case "locale-$l" "the job under $l"
    app_env="LD_PRELOAD=$shim ASAN_OPTIONS=$asan TZ=UTC LANG=$l LC_ALL="
    list=$(spool "$work/spool-locale")
    rm -f "$out"
    run_job "$list" save_as "$out"
    check "the job under $l ends with 0" [ "$status" -eq 0 ]
    check "the PDF under $l passes qpdf --check" qpdf --check "$out"
    [ -s "$out" ] && mv "$out" "$work/out/$l.pdf"
    end_case
  done
  for l in $locales; do
    [ "$l" = C ] || check "the PDF under $l is the one under C" cmp "$work/out/C.pdf" "$work/out/$l.pdf"
  done
  if [ -n "${PRINT_JOB_KEEP:-}" ]; then
    mkdir -p "$PRINT_JOB_KEEP" && cp "$work/out/"*.pdf "$PRINT_JOB_KEEP/"
  fi
  echo "print_job_locale: $passed passed, $failed failed in $(($(date +%s) - job_start)) s"
  [ "$failed" -eq 0 ]
  exit
fi

# 1. Saved: one page per listed file, opened, spool removed.
begin_case 1 "saved"
list=$(spool "$work/spool1")
pages=$(grep -c . "$list")
out="$work/out/Printed Job.pdf"
mkdir -p "$work/out"
run_job "$list" save_as "$out"
check "the program ends with 0" [ "$status" -eq 0 ]
check "the PDF is written" [ -s "$out" ]
check "the opener got the PDF" grep -qxF "$out" "$work/opened.txt"
check "the list file is removed" [ ! -e "$list" ]
check "the pages are removed" no_files "$work/spool1"
if [ "$mode" = real ]; then
  check "qpdf --check passes" qpdf --check "$out"
  check "one page per listed file" pages_are "$out" "$pages"
  # The sample's second page is wider than tall: turned; the others upright.
  rotations=$(pdfinfo -f 1 -l "$pages" "$out" | awk '/^Page +[0-9]+ rot:/ { printf "%s ", $4 }')
  check "only the wide page is turned" [ "$rotations" = "0 90 0 " ]
  info=$(pdfinfo "$out")
  check "Creator is Paperlark" sh -c 'echo "$1" | grep -q "^Creator: *Paperlark$"' - "$info"
  check "Producer is ZER Evirazo" sh -c 'echo "$1" | grep -q "^Producer: *ZER Evirazo$"' - "$info"
  if [ -n "${PRINT_JOB_KEEP:-}" ] && [ -s "$out" ]; then
    mkdir -p "$PRINT_JOB_KEEP" && cp "$out" "$PRINT_JOB_KEEP/Result.pdf" && echo "saved: $PRINT_JOB_KEEP/Result.pdf"
    echo "$info"
  fi
else
  check "the fake wrote every page" grep -qx "%PDF-fake pages=$pages" "$out"
fi
end_case

# 2. Cancelled: no PDF, nothing opened, spool removed all the same.
begin_case 2 "cancelled"
rm -f "$work/opened.txt"
list=$(spool "$work/spool2")
cancel() { press "$dialog" Escape "the save dialog"; }
run_job "$list" cancel
check "a cancelled job ends with 0" [ "$status" -eq 0 ]
check "nothing is opened" [ ! -e "$work/opened.txt" ]
check "no Result.pdf is written" none_named "$work" Result.pdf
check "the cancelled job's list file is removed" [ ! -e "$list" ]
check "the cancelled job's pages are removed" no_files "$work/spool2"
end_case

confirm_and_save() {  # confirm_and_save NAME OLD: OLD is copied to NAME
  # The file appears only after its name is typed, so that the name
  # entry offers no completion that would take the Return.
  enter_name "$1" || return
  cp "$2" "$1" && chmod 640 "$1"
  submit || return
  box=$(window_named '^Confirm Save As$')
  [ -n "$box" ] && touch "$work/asked" && press "$box" alt+y "the replace question"
}

# 3. A name without ".pdf" gets it; replacing an existing file is asked
# first, and confirmed here (the engine does not matter for this).
if [ "$mode" = fake ]; then
  begin_case 3-fresh "the name gets .pdf"
  list=$(spool "$work/spool3")
  run_job "$list" save_as "$work/out/fresh"
  check "the name gets .pdf" grep -q "^%PDF-fake" "$work/out/fresh.pdf"
  check "no file without the extension" [ ! -e "$work/out/fresh" ]
  end_case

  begin_case 3-existing "replacing a file is asked"
  list=$(spool "$work/spool4")
  printf 'old\n' > "$work/old.txt"
  run_job "$list" confirm_and_save "$work/out/existing.pdf" "$work/old.txt"
  check "replacing a file is asked first" [ -e "$work/asked" ]
  check "the file is replaced" grep -q "^%PDF-fake" "$work/out/existing.pdf"
  end_case
fi

if [ "$mode" = fake ]; then
  # 6. A list that cannot be read, named in bytes that are not UTF-8: the
  # error box shows the name in its display form, without a warning about
  # the text, and the program ends with 1.
  begin_case 6 "an unreadable list named in bytes that are not UTF-8"
  start "$work/caf$(printf '\351').lst"
  box=""
  await_window '^Error$' "the error box" && box=$window && press "$box" Return "the error box"
  end_job
  check "an unreadable list shows the error box" [ -n "$box" ]
  check "an unreadable list ends with 1" [ "$status" -eq 1 ]
  check "the box takes the name without a warning" sh -c '! grep -qi "pango\|utf-8" "$1"' - "$work/stderr.txt"
  end_case
fi

if [ "$mode" = real ]; then
  # 4. Replacing a PDF (the one of job 1) with a job whose list names a
  # missing page file: the error box, exit status 1, and the old PDF as it
  # was, mode included.
  begin_case 4 "a failed replacement keeps the old PDF"
  rm -f "$work/opened.txt" "$work/asked"
  list=$(spool "$work/spool5")
  printf '%s\r\n' "$work/spool5/missing.emf" >> "$list"
  answer_error() {
    confirm_and_save "$1" "$out"
    await_window '^Error$' "the error box" || return
    touch "$work/error-box" && press "$window" Return "the error box"
  }
  run_job "$list" answer_error "$work/out/kept.pdf"
  check "replacing is asked" [ -e "$work/asked" ]
  check "the error box appears" [ -e "$work/error-box" ]
  check "a failed job ends with 1" [ "$status" -eq 1 ]
  check "the old PDF is unchanged" cmp "$out" "$work/out/kept.pdf"
  check "the old PDF keeps its mode" mode_is "$work/out/kept.pdf" 640
  check "no temp file stays beside it" none_named "$work/out" 'zizi*'
  check "nothing is opened after a failure" [ ! -e "$work/opened.txt" ]
  end_case

  # 5. A page file named twice: printed twice, deleted once, no error box.
  begin_case 5 "a page file named twice"
  rm -f "$work/error-box"
  list=$(spool "$work/spool6")
  head -n 1 "$list" >> "$list"
  pages=$(grep -c . "$list")
  run_job "$list" save_as "$work/out/twice.pdf"
  check "a list naming a file twice ends with 0" [ "$status" -eq 0 ]
  check "the PDF of the repeated page is opened" grep -qxF "$work/out/twice.pdf" "$work/opened.txt"
  check "it holds every listed page" pages_are "$work/out/twice.pdf" "$pages"
  check "its list file is removed" [ ! -e "$list" ]
  check "its pages are removed" no_files "$work/spool6"
  end_case
fi

if [ "$mode" = real ]; then
  # 7. A name that only the added ".pdf" makes too long for its folder
  # (252 bytes typed, 256 with the extension) is refused in the dialog, and
  # the job is then saved under a short name; a folder that takes the long
  # name may have the PDF written under it instead. Never the spool deleted
  # with nothing written.
  begin_case 7 "a name too long with its extension"
  rm -f "$work/opened.txt" "$work/refused"
  mkdir -p "$work/out7"
  long=$(printf '%0252d' 0 | tr 0 M)
  list=$(spool "$work/spool7")
  pages=$(grep -c . "$list")
  refuse_then_save() {
    save_as "$work/out7/$long" || return
    box=$(window_named '^File Name Too Long$')
    [ -n "$box" ] || return
    touch "$work/refused"
    press "$box" Return "the too-long box" && await_dialog && save_as "$work/out7/short"
  }
  run_job "$list" refuse_then_save
  check "the job with a name too long ends with 0" [ "$status" -eq 0 ]
  if [ -e "$work/out7/$long.pdf" ]; then
    check "the long name the folder took holds every page" pages_are "$work/out7/$long.pdf" "$pages"
  else
    check "a name too long with its extension is refused in the dialog" [ -e "$work/refused" ]
    check "the job is then saved under the short name" pages_are "$work/out7/short.pdf" "$pages"
    check "the short name is opened" grep -qxF "$work/out7/short.pdf" "$work/opened.txt"
  fi
  check "the spool is deleted only once the PDF is written" \
    sh -c '[ -n "$(ls "$1")" ] || [ -n "$(find "$2" -name "*.pdf")" ]' - "$work/spool7" "$work/out7"
  end_case

  # 8. 251 bytes and ".pdf", 255 in all: saved as typed.
  begin_case 8 "a 255-byte name"
  rm -f "$work/opened.txt"
  full="$(printf '%0251d' 0 | tr 0 N).pdf"
  list=$(spool "$work/spool8")
  run_job "$list" save_as "$work/out7/$full"
  check "a 255-byte name ends with 0" [ "$status" -eq 0 ]
  check "a 255-byte name is saved as typed" pages_are "$work/out7/$full" "$pages"
  check "a 255-byte name is opened" grep -qxF "$work/out7/$full" "$work/opened.txt"
  end_case
fi

if [ "$mode" = real ]; then
  # 9. A name that only the added ".pdf" makes a folder's ("fold" where the
  # folder "fold.pdf" is) is refused in the dialog, which stays open with
  # the spool kept; another name then saves every page.
  begin_case 9 "a folder's name"
  rm -f "$work/opened.txt" "$work/refused" "$work/kept"
  mkdir -p "$work/out9"
  list=$(spool "$work/spool9")
  pages=$(grep -c . "$list")
  refuse_folder_then_save() {
    enter_name "$work/out9/fold" || return
    # Made after the name is typed, so that no completion takes the Return.
    mkdir "$work/out9/fold.pdf"
    submit || return
    box=$(window_named '^Name Is a Folder$')
    [ -n "$box" ] || return
    touch "$work/refused"
    press "$box" Return "the folder's-name box" && await_dialog || return
    [ "$(ls "$work/spool9" | wc -l)" -eq $((pages + 1)) ] && touch "$work/kept"
    save_as "$work/out9/other"
  }
  run_job "$list" refuse_folder_then_save
  check "a folder's name is refused in the dialog" [ -e "$work/refused" ]
  check "the spool stays while the dialog is open" [ -e "$work/kept" ]
  check "the job with a folder's name ends with 0" [ "$status" -eq 0 ]
  check "the folder stays a folder" [ -d "$work/out9/fold.pdf" ]
  check "the job is then saved under the other name" pages_are "$work/out9/other.pdf" "$pages"
  check "the other name is opened" grep -qxF "$work/out9/other.pdf" "$work/opened.txt"
  check "its spool is removed once the PDF is written" no_files "$work/spool9"
  end_case
fi

if [ "$mode" = real ]; then
  # 11. Pages of many clip rounds (500 exclusions; 2000 and 3000 saved
  # rounds under an elliptic region, 2000 with SETMETARGN; 1000 moves of
  # that region; 2000 holes cut by XOR, 2000 under saves after a wider
  # clip closed the region's level) and an RGN_AND followed by a wider
  # clip print whole, without an error box, as the job of the same squares
  # without those rounds (and the AND as INTERSECTCLIPRECT) prints them.
  save_watching_errors() {  # an error box is noted and closed
    save_as "$1" || return
    while running; do
      box=$(window_named '^Error$')
      if [ -n "$box" ]; then
        touch "$work/error-box-$2"
        press "$box" Return "the error box"
        break
      fi
      over "the $2 job to end" && break
      sleep 0.2
    done
  }
  for kind in clip-rounds clip-controls; do
    begin_case "11-$kind" "pages of many clip rounds ($kind)"
    list=$(spool "$work/spool-$kind" "$kind")
    run_job "$list" save_watching_errors "$work/out/$kind" "$kind"
    check "the $kind job ends with 0" [ "$status" -eq 0 ]
    check "the $kind job shows no error box" [ ! -e "$work/error-box-$kind" ]
    check "the $kind PDF passes qpdf --check" qpdf --check "$work/out/$kind.pdf"
    check "the $kind PDF has its 8 pages" pages_are "$work/out/$kind.pdf" 8
    end_case
  done
  check "the clip rounds print as their controls" \
    /usr/bin/python3 "$here/red_pages_match.py" "$work/out/clip-rounds.pdf" "$work/out/clip-controls.pdf" 100
fi

if [ "$mode" = real ]; then
  # 10. A folder the user cannot write to (mode 555), empty and holding a
  # read-only x.pdf: the dialog refuses the name and stays open with the
  # spool kept; a name in a folder the user owns then saves every page, and
  # the read-only file keeps its bytes. Root writes anywhere, so the job
  # runs as an ordinary user there.
  if [ "$(id -u)" -eq 0 ]; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
      as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    else
      echo "skipped: the unwritable folder needs an ordinary user, and setpriv cannot become one"
    fi
  fi
  if [ "$(id -u)" -ne 0 ] || [ -n "$as_user" ]; then
    owner=$(id -u)
    [ -n "$as_user" ] && owner=65534
    chmod 755 "$work"
    touch "$work/opened.txt" && chmod 666 "$work/opened.txt"
    mkdir -p "$work/home10/Desktop" "$work/out10/plain"
    cp "${XAUTHORITY:-$HOME/.Xauthority}" "$work/xauth10" 2>/dev/null
    chown -R "$owner:$owner" "$work/home10" "$work/out10/plain" "$work/xauth10" 2>/dev/null
    app_env="HOME=$work/home10 XDG_DATA_HOME=$work/home10/data XDG_CONFIG_HOME=$work/home10/config" app_home="$work/home10"
    [ -e "$work/xauth10" ] && app_env="$app_env XAUTHORITY=$work/xauth10"
    for variant in empty readonly; do
      begin_case "10-$variant" "an unwritable folder ($variant)"
      rm -f "$work/refused" "$work/kept" "$work/out10/plain/x.pdf"
      rm -rf "$work/out10/ro"
      mkdir -p "$work/out10/ro"
      chmod 555 "$work/out10/ro"
      list=$(spool "$work/spool10-$variant")
      chown -R "$owner:$owner" "$work/spool10-$variant"
      pages=$(grep -c . "$list")
      refuse_unwritable_then_save() {
        enter_name "$work/out10/ro/x" || return
        # The read-only file appears only after the name is typed, so that
        # the name entry does not complete "x" to it.
        if [ "$variant" = readonly ]; then
          chmod 755 "$work/out10/ro"
          printf 'keep me\n' > "$work/out10/ro/x.pdf" && chmod 444 "$work/out10/ro/x.pdf"
          chmod 555 "$work/out10/ro"
        fi
        submit || return
        # Over a read-only file the replace question may come first, as
        # late as the program makes it; it is answered Yes once, and the
        # refusal must follow.
        box="" answered=""
        while :; do
          box=$(window_named '^Cannot Save Here$')
          [ -n "$box" ] && break
          question=$(window_named '^Confirm Save As$')
          if [ -n "$question" ] && [ "$question" != "$answered" ]; then
            answered=$question
            press "$question" alt+y "the replace question" || return
          fi
          running || return
          over "the refusal of the unwritable folder" && return
          sleep 0.2
        done
        touch "$work/refused"
        # The dialog stays open under the box: it is the one left once the
        # box has gone.
        press "$box" Return "the refusal box" && await_dialog || return
        [ "$(ls "$work/spool10-$variant" | wc -l)" -eq $((pages + 1)) ] && touch "$work/kept"
        save_as "$work/out10/plain/x"
      }
      run_job "$list" refuse_unwritable_then_save
      check "an unwritable folder ($variant) is refused in the dialog" [ -e "$work/refused" ]
      check "the spool stays while the dialog is open ($variant)" [ -e "$work/kept" ]
      check "the job then ends with 0 ($variant)" [ "$status" -eq 0 ]
      check "the job is saved in the writable folder ($variant)" \
        pages_are "$work/out10/plain/x.pdf" "$pages"
      check "the saved PDF passes qpdf --check ($variant)" qpdf --check "$work/out10/plain/x.pdf"
      check "its spool is removed once the PDF is written ($variant)" no_files "$work/spool10-$variant"
      if [ "$variant" = readonly ]; then
        check "the read-only file keeps its bytes" holds "$work/out10/ro/x.pdf" "keep me"
      fi
      chmod 755 "$work/out10/ro"
      end_case
    done
    as_user="" app_env="" app_home="$work/home"
  fi
fi

echo "print_job: $passed passed, $failed failed in $(($(date +%s) - job_start)) s"
[ "$failed" -eq 0 ]
