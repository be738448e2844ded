line
break	tab "quoted"$5f2c9a7e-0b14-4c61-9d3e-7a58e2c4b901&com.vesk.reader6a