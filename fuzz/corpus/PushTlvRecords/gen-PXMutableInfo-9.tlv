读书卡片 今日推荐com.vesk.reader&line
break	tab "quoted"6line
break	tab "quoted"