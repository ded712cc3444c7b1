# Sourced by the screenshot scripts: a virtual display and the program's
# window on it. The caller sets `work` (a folder of its own) and removes it,
# and kills $display_pid and $program_pid when it ends.

# Starts Xvfb and exports DISPLAY. The display server picks a free display
# number itself and writes it once it accepts connections: a number picked
# here may be taken by another display. A loaded machine may take a while.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  display_pid=$!
  for _ in $(seq 1 600); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || { echo "the virtual display did not start"; exit 1; }
  export DISPLAY=:$(head -1 "$work/display")
}

# Starts PROGRAM with ARGS and waits until its main window shows: sets
# program_pid and window. A program that ends early has its errors printed.
start_program_window() {
  "$@" >/dev/null 2>"$work/program.log" &
  program_pid=$!
  window=
  for _ in $(seq 1 600); do
    kill -0 "$program_pid" 2>/dev/null || {
      echo "the program ended early:"
      cat "$work/program.log"
      exit 1
    }
    window=$(xdotool search --onlyvisible --name '^Lorvane' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "the window did not show"; exit 1; }
}
