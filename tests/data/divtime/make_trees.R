#!/usr/bin/env Rscript
# Simulates the trees of the RelTime peer tests with R ape and writes their
# true node ages, so that the tests compare our relative and absolute times
# with a truth nobody here computed:
#   clock.nwk       coalescent ingroup (rcoal, 30 taxa) and an outgroup "out",
#                   branch lengths in substitutions under a strict clock
#   varied1..3.nwk  the same kind of trees (40 taxa) whose rates vary by
#                   lineage: each branch inherits its parent branch's rate
#                   times a lognormal factor (sdlog 0.3), so whole clades
#                   evolve faster or slower
#   dated.nwk       25 tips sampled at different dates (2020 minus an offset
#                   below half of the tip's branch), strict clock
#   dated_times.tsv taxon, sample time (0 for the outgroup)
#   node_ages.tsv   case, clade (its taxa, sorted, joined by ","), true age,
#                   mean path length from the node to its tips, true date
#                   (dated case; else 0)
# Needs: r-cran-ape. Run from anywhere:
#   Rscript tests/data/divtime/make_trees.R
suppressMessages(library(ape))

file_arg <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here <- normalizePath(dirname(file_arg))
set.seed(20261215)

# The ingroup tree with an outgroup joined at 1.5 times its root age.
with_outgroup <- function(ingroup, root_age = max(branching.times(ingroup))) {
  text <- sub(";$", "", write.tree(ingroup, digits = 15))
  read.tree(text = sprintf("(%s:%.15g,out:%.15g);", text, 0.5 * root_age, 1.5 * root_age))
}

clade_key <- function(tree, node) {
  tips <- tree$tip.label[prop.part(tree)[[node - Ntip(tree)]]]
  paste(sort(tips), collapse = ",")
}

rows <- list()
# With in_root_date (the ingroup root's date) the dates are the root's date plus
# the depth below it, in years; otherwise ages above the (present) tips.
add_rows <- function(case, timed, substituted, in_root_date = NULL) {
  n <- Ntip(timed)
  depth <- node.depth.edgelength(timed)
  ages <- max(depth[seq_len(n)]) - depth
  D <- dist.nodes(substituted)
  root <- n + 1
  for (v in (n + 1):(n + timed$Nnode)) {
    if (v == root) next
    key <- clade_key(timed, v)
    tips <- prop.part(timed)[[v - n]]
    path <- mean(D[v, tips])
    if (is.null(in_root_date)) {
      rows[[length(rows) + 1]] <<- sprintf("%s\t%s\t%.15g\t%.15g\t0", case, key, ages[v], path)
    } else {
      in_root <- getMRCA(timed, setdiff(timed$tip.label, "out"))
      date <- in_root_date + depth[v] - depth[in_root]
      rows[[length(rows) + 1]] <<- sprintf("%s\t%s\t0\t%.15g\t%.15f", case, key, path, date)
    }
  }
}

rate <- 0.05

clock <- with_outgroup(rcoal(30, tip.label = sprintf("t%02d", 1:30)))
clock_sub <- clock
clock_sub$edge.length <- clock$edge.length * rate
write.tree(clock_sub, file.path(here, "clock.nwk"), digits = 15)
add_rows("clock", clock, clock_sub)

# Rates inherited along the lineages (edges are in pre-order, so a parent
# edge's rate is known before its children's).
lineage_rates <- function(tree, sdlog) {
  rates <- numeric(nrow(tree$edge))
  above <- rep(1, Ntip(tree) + tree$Nnode)
  for (e in seq_len(nrow(tree$edge))) {
    rates[e] <- above[tree$edge[e, 1]] * exp(rnorm(1, 0, sdlog))
    above[tree$edge[e, 2]] <- rates[e]
  }
  rates
}

for (k in 1:3) {
  timed <- with_outgroup(rcoal(40, tip.label = sprintf("t%02d", 1:40)))
  sub <- timed
  sub$edge.length <- timed$edge.length * rate * lineage_rates(timed, 0.3)
  name <- sprintf("varied%d", k)
  write.tree(sub, file.path(here, paste0(name, ".nwk")), digits = 15)
  add_rows(name, timed, sub)
}

# Tips sampled at different dates: a coalescent ingroup scaled to a root age
# of 50 years, each tip's branch shortened by up to half its length.
dated_in <- rcoal(25, tip.label = sprintf("v%02d", 1:25))
dated_in$edge.length <- dated_in$edge.length * 50 / max(branching.times(dated_in))
tip_edges <- which(dated_in$edge[, 2] <= 25)
offsets <- numeric(25)
for (e in tip_edges) {
  tip <- dated_in$edge[e, 2]
  offsets[tip] <- runif(1, 0, 0.5) * dated_in$edge.length[e]
  dated_in$edge.length[e] <- dated_in$edge.length[e] - offsets[tip]
}
dated <- with_outgroup(dated_in, 50)
years <- 2020 - offsets
dated_sub <- dated
dated_sub$edge.length <- dated$edge.length * 0.002
write.tree(dated_sub, file.path(here, "dated.nwk"), digits = 15)
writeLines(c(sprintf("%s\t%.15f", dated_in$tip.label, years), "out\t0"), file.path(here, "dated_times.tsv"))
# The ingroup root lies 50 years before the unshortened tips (2020).
add_rows("dated", dated, dated_sub, in_root_date = 1970)

writeLines(c("# case\tclade\ttrue age\tmean path length\ttrue date", unlist(rows)), file.path(here, "node_ages.tsv"))
