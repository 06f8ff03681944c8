// The lines of the text report, formatted on demand.
