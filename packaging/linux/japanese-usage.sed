# The usage lines that open the batch tool's Japanese --help ("使い方:" and the forms under
# it), in the form help2man takes for a synopsis ("Usage:", then "  or:" for each other).
1,/^$/{
    s/^使い方: /Usage: /
    s/^ \{6,\}kqv3to4-convert /  or:  kqv3to4-convert /
}
