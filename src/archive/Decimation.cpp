// Per-column decimation of the chart series.
