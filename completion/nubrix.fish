# SPDX-License-Identifier: MIT
# fish completion for nubrix: flags until the flags end, then one file name, then nothing (nubrix ignores
# what follows its file name). A name that begins with "-" is offered only after "--", since before it nubrix
# would take the name for a flag.

# Succeeds when the word being completed is what $argv[1] names: "flags" while flags may still come, "file"
# where the file name goes after "--", "undashed-file" where it goes while flags may still come (so a name
# that begins with "-" would be taken for a flag). After the file name it is none of them.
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
    if test $dashes = 0
        set expected undashed-file
        string match -q -- '-*' (commandline -ct); and set expected flags
    end
    test $expected = $argv[1]
end

# The names fish would complete for the word, less those that begin with "-". (A command that has no
# completions of its own completes file names.)
function __nubrix_undashed_files
    set -l word (commandline -ct)
    complete -C "__nubrix_file_name $word" | string match -v -- '-*'
end

complete -c nubrix -f
complete -c nubrix -n '__nubrix_expects flags' -a -c -d 'print the byte counts'
complete -c nubrix -n '__nubrix_expects flags' -a -l -d 'print the line counts'
complete -c nubrix -n '__nubrix_expects flags' -a -h -d 'print the usage listing'
complete -c nubrix -n '__nubrix_expects flags' -a -- -d 'end of the flags'
complete -c nubrix -n '__nubrix_expects file' -F
complete -c nubrix -n '__nubrix_expects undashed-file' -a '(__nubrix_undashed_files)'
