#!/usr/bin/env bash
# The manual page and the settings file's documentation hold what kitctl's own help holds:
# every command, every option of each, every exit code and every settings key.
# Usage: kitctl_man_page_test.sh SOURCE_DIR KITCTL
set -u
source_dir="$1"
kitctl="$2"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The page as text: roff's "\-" is a dash, font switches are dropped.
page=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$source_dir/packaging/linux/kitctl.1")
settings_doc=$(cat "$source_dir/docs/settings-file.md")

help=$("$kitctl" --help)
commands=$(sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p' <<<"$help")
check "kitctl --help lists commands" "$([ "$(wc -l <<<"$commands")" -ge 10 ]; echo $?)" "$help"
for command in $commands; do
  check "the page has the command $command" "$(grep -qE "^\.(B|BR) $command( |$)" <<<"$page"; echo $?)" "no .B $command"
  options=$("$kitctl" "$command" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | grep -v -- '^--help$')
  for option in $options; do
    check "the page has $command $option" "$(grep -q -- "$option" <<<"$page"; echo $?)" "$option is missing"
  done
done

codes=$(sed -n '/^exit codes:/,$p' <<<"$help" | grep -oE '(^|[ ;])[0-9]+( |-)' | grep -oE '[0-9]+' | sort -u)
for code in $codes; do
  check "the page explains exit status $code" "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$page" | grep -qE "^\.B(R)? $code( |$)"; echo $?)" "exit status $code"
done

keys=$("$kitctl" settings --example | tr -d '\r' | sed -n 's/^\([A-Za-z0-9]*\)=.*/\1/p')
check "settings --example shows keys" "$([ "$(wc -l <<<"$keys")" -ge 20 ]; echo $?)" "$keys"
for key in $keys; do
  check "the page documents the key $key" "$(sed -n '/^\.SH SETTINGS FILE/,/^\.SH /p' <<<"$page" | grep -qw -- "$key"; echo $?)" "$key"
  check "docs/settings-file.md documents the key $key" "$(grep -q -- "| \`$key\` |" <<<"$settings_doc"; echo $?)" "$key"
done

checks_summary
