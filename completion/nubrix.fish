# SPDX-License-Identifier: MIT
# fish completion for nubrix: flags until the flags end, then one file name, then nothing (nubrix ignores
# what follows its file name).

# Succeeds when the word being completed is what $argv[1] names: "flags" while flags may still come, "file"
# where the file name goes. After the file name it is neither.
function __nubrix_expects
    set -l words (commandline -opc)
    set -e words[1]
    set -l dashes 0
    for word in $words
        if test $dashes = 1
            return 1 # a file name was given after "--"
        end
        switch $word
            case --
                set dashes 1
            case '-?*'
            case '*'
                return 1 # the file name was given
        end
    end
    set -l expected file
    if test $dashes = 0; and string match -q -- '-*' (commandline -ct)
        set expected flags
    end
    test $expected = $argv[1]
end

complete -c nubrix -f
complete -c nubrix -n '__nubrix_expects flags' -a -c -d 'print the byte counts'
complete -c nubrix -n '__nubrix_expects flags' -a -l -d 'print the line counts'
complete -c nubrix -n '__nubrix_expects flags' -a -h -d 'print the usage listing'
complete -c nubrix -n '__nubrix_expects flags' -a -- -d 'end of the flags'
complete -c nubrix -n '__nubrix_expects file' -F
