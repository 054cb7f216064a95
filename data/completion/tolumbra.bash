# bash completion for tolumbra: operations, campaign commands, the options
# of each command, and files for the options and words that name one.
# Each list stays on one line; a test compares them with the tool's parser.

_tolumbra_operation_names="SendSimpleByApikey SendSimpleByLoginInfo SendArrayByApikey SendArrayByLoginInfo GetStatusByApikey GetStatusByLoginInfo CancelByApikey CancelByLoginInfo ReceiveByApikey ReceiveByLoginInfo RemainCreditByApiKey RemainCreditByLoginInfo"
_tolumbra_tool_options="--help --version --wsdl --endpoint --service --port --service-url --namespace --http-user --http-password-file --proxy --proxy-bypass --ca-file --ignore-invalid-certs --timeout --max-size --json --fail-status --dump"
_tolumbra_operations_options=""
_tolumbra_campaign_options=""
_tolumbra_campaign_commands="start resume track report settle cancel"
_tolumbra_campaign_start_options="--receivers --message --sender --batch --parallel --rate --skip-bad-rows --final-statuses --region --max-length --give-up-after --dry-run --price-per-part --allow-short-credit --at --exclude --separator --allow-empty-fields --allow-any-number --sheet --receiver-column --bad-rows --preview --dump"
_tolumbra_campaign_resume_options="--batch --parallel --rate --resend-uncertain --give-up-after --retarget --dump"
_tolumbra_campaign_track_options="--every --for --retarget --dump"
_tolumbra_campaign_report_options="--csv --csv-for-spreadsheet --jsonl --rows --state --xlsx --dump"
_tolumbra_campaign_settle_options="--sent --resend"
_tolumbra_campaign_cancel_options="--dump"
# Options whose value is the next word, and those whose value is a file.
_tolumbra_value_options="--wsdl --endpoint --service --port --service-url --namespace --http-user --http-password-file --proxy --proxy-bypass --ca-file --timeout --max-size --receivers --message --sender --batch --parallel --rate --final-statuses --region --max-length --give-up-after --price-per-part --at --exclude --separator --retarget --every --for --sent --resend --sheet --receiver-column --bad-rows --preview --state --xlsx --dump"
_tolumbra_file_options="--wsdl --http-password-file --ca-file --receivers --exclude --bad-rows --xlsx --dump"

_tolumbra_has() {
  local word
  for word in $2; do [[ $word == "$1" ]] && return 0; done
  return 1
}

# Whether option $1 takes the next word, after the words in $2: --dump
# does so only after a campaign command (the tool's own --dump is a flag).
_tolumbra_takes() {
  if [[ $1 == --dump ]]; then
    local -a before
    read -ra before <<<"$2"
    [[ ${before[0]-} == campaign && -n ${before[1]-} ]]
    return
  fi
  _tolumbra_has "$1" "$_tolumbra_value_options"
}

_tolumbra() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()

  # The words before the one typed, options and their values left out; a
  # value option just before it asks for its value.
  local -a positional=()
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --*=*) ;;
      -*)
        _tolumbra_takes "$word" "${positional[*]}" || continue
        if ((i == COMP_CWORD - 1)); then
          if _tolumbra_has "$word" "$_tolumbra_file_options"; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          fi
          return
        fi
        ((i++))
        ;;
      *) positional+=("$word") ;;
    esac
  done

  local options=$_tolumbra_tool_options words=
  case ${positional[0]-} in
    "") words="$_tolumbra_operation_names campaign operations" ;;
    operations) options+=" $_tolumbra_operations_options" ;;
    campaign)
      options+=" $_tolumbra_campaign_options"
      if ((${#positional[@]} == 1)); then
        words=$_tolumbra_campaign_commands
      elif _tolumbra_has "${positional[1]}" "$_tolumbra_campaign_commands"; then
        local list=_tolumbra_campaign_${positional[1]}_options
        options+=" ${!list}"
        # The journal.
        if [[ $cur != -* ]]; then
          compopt -o filenames 2>/dev/null
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return
        fi
      fi
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
  fi
}

complete -F _tolumbra tolumbra
