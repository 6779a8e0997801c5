# Makes the distance data explorer's fixture and its expected averages:
# Kimura 2-parameter distances of 12 woodmouse sequences (ape's dist.dna),
# three groups, one ungrouped taxon, two failed pairs ("?") and one negative
# value. The averages follow the explorer's rules: only pairs of used, grouped
# taxa whose distance is not negative count; a mean without pairs is missing.
# Group names match without regard to case and are named by first occurrence.
# Run: Rscript make_group_averages.R  (needs r-cran-ape)
suppressMessages(library(ape))
data(woodmouse)
x <- woodmouse[1:12, ]
d <- as.matrix(dist.dna(x, model = "K80"))
n <- nrow(d)
names <- rownames(d)
groups <- c(rep("North", 4), rep("South", 3), rep("west", 3), "WEST", "")
# Failed pairs are stored as "?"; a negative value is data the means skip.
d[5, 2] <- d[2, 5] <- NA
d[10, 9] <- d[9, 10] <- NA
d[12, 1] <- d[1, 12] <- -0.5
fmt <- function(v) ifelse(is.na(v), "?", formatC(v, format = "f", digits = 10))
out <- c("#vexa", "!Title woodmouse K80;", "!Format DataType=Distance DataFormat=LowerLeft;")
for (i in 1:n)
  out <- c(out, paste0("#", names[i], ifelse(groups[i] == "", "", paste0("{", groups[i], "}"))))
for (i in 2:n)
  out <- c(out, paste(fmt(d[i, 1:(i - 1)]), collapse = " "))
writeLines(out, "woodmouse_k80.vex")

# The means from the values as written, read back.
v <- d
for (i in 2:n) for (j in 1:(i - 1)) {
  if (!is.na(d[i, j])) v[i, j] <- v[j, i] <- as.numeric(fmt(d[i, j]))
}
ok <- function(a) !is.na(a) & a >= 0
key <- tolower(groups)
gs <- groups[groups != "" & !duplicated(key)]
meanOf <- function(ia, ib, same) {
  vals <- c()
  for (i in ia) for (j in ib) if ((same && i > j) || (!same)) vals <- c(vals, v[i, j])
  vals <- vals[ok(vals)]
  if (length(vals) == 0) NA else mean(vals)
}
rows <- c()
w <- sapply(gs, function(g) meanOf(which(key == tolower(g)), which(key == tolower(g)), TRUE))
for (a in seq_along(gs)) rows <- c(rows, sprintf("within,%s,,%.12f", gs[a], w[a]))
for (a in 2:length(gs)) for (b in 1:(a - 1)) {
  bt <- meanOf(which(key == tolower(gs[a])), which(key == tolower(gs[b])), FALSE)
  rows <- c(rows, sprintf("between,%s,%s,%.12f", gs[a], gs[b], bt))
  rows <- c(rows, sprintf("net,%s,%s,%.12f", gs[a], gs[b], bt - (w[a] + w[b]) / 2))
}
all <- c()
for (i in 2:n) for (j in 1:(i - 1)) all <- c(all, v[i, j])
rows <- c(rows, sprintf("overall,,,%.12f", mean(all[ok(all)])))
writeLines(c("kind,group1,group2,value", rows), "woodmouse_k80_averages.csv")
