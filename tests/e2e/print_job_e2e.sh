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
# The program finds the engine (by its SONAME) beside itself, or in the
# library folder of its prefix.
mkdir -p "$work/app" "$work/bin" "$work/home"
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

app_env="" as_user=""
passed=0 failed=0
# One generous limit for everything the program must do before a check
# looks: an AddressSanitizer build run as another user on a busy machine
# takes minutes where an idle release build takes seconds.
limit=${PRINT_JOB_LIMIT:-300}
check() {  # check TEXT COMMAND...: one assertion
  text=$1; shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $text"; fi
}

spool() {  # spool FOLDER: writes a job there and prints its list file
  if [ "$mode" != fake ]; then
    "$sample" "$1"
  else
    mkdir -p "$1"
    printf '0 0 800 1100\n' > "$1/page1.emf"
    printf '0 0 1100 800\n' > "$1/page2.emf"
    printf '%s\r\n%s\r\n' "$1/page1.emf" "$1/page2.emf" > "$1/job.lst"
    echo "$1/job.lst"
  fi
}

# find_window NAME SECONDS: prints the first visible window whose name
# matches NAME, polling until it appears. A window that GTK destroys while
# xdotool walks the tree makes that one search die with BadWindow, so a
# failed search is simply tried again.
find_window() {
  n=$(($2 * 5))
  while [ "$n" -gt 0 ]; do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2; n=$((n - 1))
  done
  return 1
}

# focus WINDOW: gives the window the keyboard. xdotool waits without end
# for a window that closes before it takes the focus, so the wait is
# bounded by the one limit.
focus() {
  timeout "$limit" xdotool windowfocus --sync "$1" 2>/dev/null
}

# run_job LIST KEYS...: starts the program, waits for the save dialog, sends
# the keys and waits (bounded) for the program to end; sets $status.
run_job() {
  list=$1; shift
  $as_user env $app_env "$app" "$list" 2>"$work/stderr.txt" &
  pid=$!
  dialog=$(find_window '^Save As$' "$limit")
  if [ -n "$dialog" ]; then
    focus "$dialog"
    "$@"
  else
    echo "no save dialog appeared"
  fi
  end_job
}

end_job() {  # waits (bounded) for the program $pid to end; sets $status
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt $((limit * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  kill "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt"
}

save_as() {
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key --clearmodifiers Return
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
    app_env="LD_PRELOAD=$shim ASAN_OPTIONS=$asan TZ=UTC LANG=$l LC_ALL="
    list=$(spool "$work/spool-locale")
    rm -f "$out"
    run_job "$list" save_as "$out"
    check "the job under $l ends with 0" [ "$status" -eq 0 ]
    check "the PDF under $l passes qpdf --check" qpdf --check "$out"
    [ -s "$out" ] && mv "$out" "$work/out/$l.pdf"
  done
  for l in $locales; do
    [ "$l" = C ] || check "the PDF under $l is the one under C" cmp "$work/out/C.pdf" "$work/out/$l.pdf"
  done
  if [ -n "${PRINT_JOB_KEEP:-}" ]; then
    mkdir -p "$PRINT_JOB_KEEP" && cp "$work/out/"*.pdf "$PRINT_JOB_KEEP/"
  fi
  echo "print_job_locale: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

# 1. Saved: one page per listed file, opened, spool removed.
list=$(spool "$work/spool1")
pages=$(grep -c . "$list")
out="$work/out/Printed Job.pdf"
mkdir -p "$work/out"
run_job "$list" save_as "$out"
check "the program ends with 0" [ "$status" -eq 0 ]
check "the PDF is written" [ -s "$out" ]
check "the opener got the PDF" grep -qxF "$out" "$work/opened.txt"
check "the list file is removed" [ ! -e "$list" ]
check "the pages are removed" [ -z "$(ls "$work/spool1")" ]
if [ "$mode" = real ]; then
  check "qpdf --check passes" qpdf --check "$out"
  check "one page per listed file" [ "$(qpdf --show-npages "$out")" = "$pages" ]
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

# 2. Cancelled: no PDF, nothing opened, spool removed all the same.
rm -f "$work/opened.txt"
list=$(spool "$work/spool2")
run_job "$list" xdotool key --clearmodifiers Escape
check "a cancelled job ends with 0" [ "$status" -eq 0 ]
check "nothing is opened" [ ! -e "$work/opened.txt" ]
check "no Result.pdf is written" [ -z "$(find "$work" -name Result.pdf)" ]
check "the cancelled job's list file is removed" [ ! -e "$list" ]
check "the cancelled job's pages are removed" [ -z "$(ls "$work/spool2")" ]

confirm_and_save() {  # confirm_and_save NAME OLD: OLD is copied to NAME
  # The file appears only after its name is typed, so that the name
  # entry offers no completion that would take the Return.
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  cp "$2" "$1" && chmod 640 "$1"
  xdotool key --clearmodifiers Return
  box=$(find_window '^Confirm Save As$' "$limit")
  [ -n "$box" ] && touch "$work/asked" && focus "$box" && xdotool key --clearmodifiers alt+y
}

# 3. A name without ".pdf" gets it; replacing an existing file is asked
# first, and confirmed here (the engine does not matter for this).
if [ "$mode" = fake ]; then
  list=$(spool "$work/spool3")
  run_job "$list" save_as "$work/out/fresh"
  check "the name gets .pdf" grep -q "^%PDF-fake" "$work/out/fresh.pdf"
  check "no file without the extension" [ ! -e "$work/out/fresh" ]

  list=$(spool "$work/spool4")
  printf 'old\n' > "$work/old.txt"
  run_job "$list" confirm_and_save "$work/out/existing.pdf" "$work/old.txt"
  check "replacing a file is asked first" [ -e "$work/asked" ]
  check "the file is replaced" grep -q "^%PDF-fake" "$work/out/existing.pdf"
fi

if [ "$mode" = fake ]; then
  # 6. A list that cannot be read, named in bytes that are not UTF-8: the
  # error box shows the name in its display form, without a warning about
  # the text, and the program ends with 1.
  "$app" "$work/caf$(printf '\351').lst" 2>"$work/stderr.txt" &
  pid=$!
  box=$(find_window '^Error$' "$limit")
  [ -n "$box" ] && focus "$box" && xdotool key --clearmodifiers Return
  end_job
  check "an unreadable list shows the error box" [ -n "$box" ]
  check "an unreadable list ends with 1" [ "$status" -eq 1 ]
  check "the box takes the name without a warning" sh -c '! grep -qi "pango\|utf-8" "$1"' - "$work/stderr.txt"
fi

if [ "$mode" = real ]; then
  # 4. Replacing a PDF (the one of job 1) with a job whose list names a
  # missing page file: the error box, exit status 1, and the old PDF as it
  # was, mode included.
  rm -f "$work/opened.txt" "$work/asked"
  list=$(spool "$work/spool5")
  printf '%s\r\n' "$work/spool5/missing.emf" >> "$list"
  answer_error() {
    confirm_and_save "$1" "$out"
    box=$(find_window '^Error$' "$limit")
    [ -n "$box" ] && touch "$work/error-box" && focus "$box" && xdotool key --clearmodifiers Return
  }
  run_job "$list" answer_error "$work/out/kept.pdf"
  check "replacing is asked" [ -e "$work/asked" ]
  check "the error box appears" [ -e "$work/error-box" ]
  check "a failed job ends with 1" [ "$status" -eq 1 ]
  check "the old PDF is unchanged" cmp "$out" "$work/out/kept.pdf"
  check "the old PDF keeps its mode" [ "$(stat -c %a "$work/out/kept.pdf")" = 640 ]
  check "no temp file stays beside it" [ -z "$(find "$work/out" -name 'zizi*')" ]
  check "nothing is opened after a failure" [ ! -e "$work/opened.txt" ]

  # 5. A page file named twice: printed twice, deleted once, no error box.
  rm -f "$work/error-box"
  list=$(spool "$work/spool6")
  head -n 1 "$list" >> "$list"
  pages=$(grep -c . "$list")
  run_job "$list" save_as "$work/out/twice.pdf"
  check "a list naming a file twice ends with 0" [ "$status" -eq 0 ]
  check "the PDF of the repeated page is opened" grep -qxF "$work/out/twice.pdf" "$work/opened.txt"
  check "it holds every listed page" [ "$(qpdf --show-npages "$work/out/twice.pdf")" = "$pages" ]
  check "its list file is removed" [ ! -e "$list" ]
  check "its pages are removed" [ -z "$(ls "$work/spool6")" ]
fi

if [ "$mode" = real ]; then
  # 7. A name that only the added ".pdf" makes too long for its folder
  # (252 bytes typed, 256 with the extension) is refused in the dialog, and
  # the job is then saved under a short name; a folder that takes the long
  # name may have the PDF written under it instead. Never the spool deleted
  # with nothing written.
  rm -f "$work/opened.txt" "$work/refused"
  mkdir -p "$work/out7"
  long=$(printf '%0252d' 0 | tr 0 M)
  list=$(spool "$work/spool7")
  pages=$(grep -c . "$list")
  refuse_then_save() {
    save_as "$work/out7/$long"
    box=$(find_window '^File Name Too Long$' "$limit")
    [ -n "$box" ] || return
    touch "$work/refused"
    focus "$box" && xdotool key --clearmodifiers Return
    dialog=$(find_window '^Save As$' "$limit")
    [ -n "$dialog" ] && focus "$dialog" && save_as "$work/out7/short"
  }
  run_job "$list" refuse_then_save
  check "the job with a name too long ends with 0" [ "$status" -eq 0 ]
  if [ -e "$work/out7/$long.pdf" ]; then
    check "the long name the folder took holds every page" [ "$(qpdf --show-npages "$work/out7/$long.pdf")" = "$pages" ]
  else
    check "a name too long with its extension is refused in the dialog" [ -e "$work/refused" ]
    check "the job is then saved under the short name" [ "$(qpdf --show-npages "$work/out7/short.pdf")" = "$pages" ]
    check "the short name is opened" grep -qxF "$work/out7/short.pdf" "$work/opened.txt"
  fi
  check "the spool is deleted only once the PDF is written" \
    sh -c '[ -n "$(ls "$1")" ] || [ -n "$(find "$2" -name "*.pdf")" ]' - "$work/spool7" "$work/out7"

  # 8. 251 bytes and ".pdf", 255 in all: saved as typed.
  rm -f "$work/opened.txt"
  full="$(printf '%0251d' 0 | tr 0 N).pdf"
  list=$(spool "$work/spool8")
  run_job "$list" save_as "$work/out7/$full"
  check "a 255-byte name ends with 0" [ "$status" -eq 0 ]
  check "a 255-byte name is saved as typed" [ "$(qpdf --show-npages "$work/out7/$full")" = "$pages" ]
  check "a 255-byte name is opened" grep -qxF "$work/out7/$full" "$work/opened.txt"
fi

if [ "$mode" = real ]; then
  # 9. A name that only the added ".pdf" makes a folder's ("fold" where the
  # folder "fold.pdf" is) is refused in the dialog, which stays open with
  # the spool kept; another name then saves every page.
  rm -f "$work/opened.txt" "$work/refused" "$work/kept"
  mkdir -p "$work/out9"
  list=$(spool "$work/spool9")
  pages=$(grep -c . "$list")
  refuse_folder_then_save() {
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$work/out9/fold"
    # Made after the name is typed, so that no completion takes the Return.
    mkdir "$work/out9/fold.pdf"
    xdotool key --clearmodifiers Return
    box=$(find_window '^Name Is a Folder$' "$limit")
    [ -n "$box" ] || return
    touch "$work/refused"
    focus "$box" && xdotool key --clearmodifiers Return
    dialog=$(find_window '^Save As$' "$limit")
    [ -n "$dialog" ] || return
    [ "$(ls "$work/spool9" | wc -l)" -eq $((pages + 1)) ] && touch "$work/kept"
    focus "$dialog" && save_as "$work/out9/other"
  }
  run_job "$list" refuse_folder_then_save
  check "a folder's name is refused in the dialog" [ -e "$work/refused" ]
  check "the spool stays while the dialog is open" [ -e "$work/kept" ]
  check "the job with a folder's name ends with 0" [ "$status" -eq 0 ]
  check "the folder stays a folder" [ -d "$work/out9/fold.pdf" ]
  check "the job is then saved under the other name" [ "$(qpdf --show-npages "$work/out9/other.pdf")" = "$pages" ]
  check "the other name is opened" grep -qxF "$work/out9/other.pdf" "$work/opened.txt"
  check "its spool is removed once the PDF is written" [ -z "$(ls "$work/spool9")" ]
fi

if [ "$mode" = real ]; then
  # 11. Pages of many clip rounds (500 exclusions; 2000 and 3000 saved
  # rounds under an elliptic region, 2000 with SETMETARGN; 1000 moves of
  # that region; 2000 holes cut by XOR, 2000 under saves after a wider
  # clip closed the region's level) and an RGN_AND followed by a wider
  # clip print whole, without an error box, as the job of the same squares
  # without those rounds (and the AND as INTERSECTCLIPRECT) prints them.
  save_watching_errors() {  # an error box is noted and closed
    save_as "$1"
    deadline=$(($(date +%s) + limit))
    while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
      box=$(find_window '^Error$' 1)
      if [ -n "$box" ]; then
        touch "$work/error-box-$2"
        focus "$box" && xdotool key --clearmodifiers Return
        break
      fi
    done
  }
  for kind in clip-rounds clip-controls; do
    list=$("$sample" "$work/spool-$kind" "$kind")
    run_job "$list" save_watching_errors "$work/out/$kind" "$kind"
    check "the $kind job ends with 0" [ "$status" -eq 0 ]
    check "the $kind job shows no error box" [ ! -e "$work/error-box-$kind" ]
    check "the $kind PDF passes qpdf --check" qpdf --check "$work/out/$kind.pdf"
    check "the $kind PDF has its 8 pages" [ "$(qpdf --show-npages "$work/out/$kind.pdf")" = 8 ]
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
    mkdir -p "$work/home10" "$work/out10/plain"
    cp "${XAUTHORITY:-$HOME/.Xauthority}" "$work/xauth10" 2>/dev/null
    chown -R "$owner:$owner" "$work/home10" "$work/out10/plain" "$work/xauth10" 2>/dev/null
    app_env="HOME=$work/home10 XDG_DATA_HOME=$work/home10/data XDG_CONFIG_HOME=$work/home10/config"
    [ -e "$work/xauth10" ] && app_env="$app_env XAUTHORITY=$work/xauth10"
    for variant in empty readonly; do
      rm -f "$work/refused" "$work/kept" "$work/out10/plain/x.pdf"
      rm -rf "$work/out10/ro"
      mkdir -p "$work/out10/ro"
      if [ "$variant" = readonly ]; then
        printf 'keep me\n' > "$work/out10/ro/x.pdf" && chmod 444 "$work/out10/ro/x.pdf"
      fi
      chmod 555 "$work/out10/ro"
      list=$(spool "$work/spool10-$variant")
      chown -R "$owner:$owner" "$work/spool10-$variant"
      pages=$(grep -c . "$list")
      refuse_unwritable_then_save() {
        save_as "$work/out10/ro/x"
        # Over a read-only file the replace question may come first, as
        # late as the program makes it; it is answered Yes once, and the
        # refusal must follow. Both are awaited under the one limit.
        box="" answered=""
        deadline=$(($(date +%s) + limit))
        while [ -z "$box" ] && [ "$(date +%s)" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
          box=$(find_window '^Cannot Save Here$' 1)
          [ -n "$box" ] && break
          question=$(find_window '^Confirm Save As$' 1)
          if [ -n "$question" ] && [ "$question" != "$answered" ]; then
            answered=$question
            focus "$question" && xdotool key --clearmodifiers alt+y
          fi
        done
        [ -n "$box" ] || return
        touch "$work/refused"
        focus "$box" && xdotool key --clearmodifiers Return
        # The dialog stays open under the box: it is the one left once the
        # box has gone.
        deadline=$(($(date +%s) + limit))
        while [ -n "$(find_window '^Cannot Save Here$' 1)" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.2; done
        dialog=$(find_window '^Save As$' "$limit")
        [ -n "$dialog" ] || return
        [ "$(ls "$work/spool10-$variant" | wc -l)" -eq $((pages + 1)) ] && touch "$work/kept"
        focus "$dialog" && save_as "$work/out10/plain/x"
      }
      run_job "$list" refuse_unwritable_then_save
      check "an unwritable folder ($variant) is refused in the dialog" [ -e "$work/refused" ]
      check "the spool stays while the dialog is open ($variant)" [ -e "$work/kept" ]
      check "the job then ends with 0 ($variant)" [ "$status" -eq 0 ]
      check "the job is saved in the writable folder ($variant)" \
        [ "$(qpdf --show-npages "$work/out10/plain/x.pdf")" = "$pages" ]
      check "the saved PDF passes qpdf --check ($variant)" qpdf --check "$work/out10/plain/x.pdf"
      check "its spool is removed once the PDF is written ($variant)" [ -z "$(ls "$work/spool10-$variant")" ]
      if [ "$variant" = readonly ]; then
        check "the read-only file keeps its bytes" [ "$(cat "$work/out10/ro/x.pdf")" = "keep me" ]
      fi
      chmod 755 "$work/out10/ro"
    done
    as_user="" app_env=""
  fi
fi

echo "print_job: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
