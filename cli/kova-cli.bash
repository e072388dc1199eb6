# bash completion for kova-cli: its options, the values of --format and --encoding, files after
# --output, --compare and --with, and folders for FOLDER and --temp-dir. Installed as share/bash-completion/completions/kova-cli.

_kova_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_CWORD:+${COMP_WORDS[COMP_CWORD-1]}}
  local options="-e --ext -f --format -H --header -o --output -E --encoding --count --capacity
    --compare --with --memory --temp-dir -q --quiet -h --help --version"
  local formats="csv txt clip sheet xlsx" encodings="utf-8 utf-8-bom cp932"

  # --name=value: complete the value. bash splits at "=" when it is in COMP_WORDBREAKS.
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  elif [[ $cur == = ]]; then
    cur=""
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi

  COMPREPLY=()
  case $prev in
    -f|--format)
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
      return ;;
    -E|--encoding)
      mapfile -t COMPREPLY < <(compgen -W "$encodings" -- "$cur")
      return ;;
    -o|--output|--compare|--with)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --temp-dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    -e|--ext|--memory)
      return ;;  # any text or size: nothing to offer
  esac

  # After "--" every word is FOLDER.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
    fi
  done
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}

complete -F _kova_cli kova-cli
