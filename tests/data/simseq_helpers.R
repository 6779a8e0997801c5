# Helpers shared by the scripts that simulate alignments with phangorn:
# a concatenation of rate classes, FASTA output and a bare topology.
simulate <- function(tree, counts, rates, ...) {
    parts <- mapply(function(l, r) as.character(simSeq(tree, l = l, rate = r, ...)), counts, rates, SIMPLIFY = FALSE)
    do.call(cbind, parts)
}
write_fasta <- function(m, file) {
    lines <- unlist(lapply(rownames(m), function(n) c(paste0(">", n), toupper(paste(m[n, ], collapse = "")))))
    writeLines(lines, file)
}
write_topology <- function(tree, file) {
    tree <- unroot(tree)
    tree$edge.length <- NULL
    write.tree(tree, file)
}
